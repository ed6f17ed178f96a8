#pragma once

#include "browsing/error_page.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The watchdog on the browser engine's page process, so that a page that never ends its script,
// grows without end or dies never leaves the reader with a dead picture. The view probes the
// process (a message it must answer) when a page is asked for, a second after a page is shown,
// and every QuietProbePeriod while nothing happens, unless the process kept idle; a probe
// unanswered for AnswerLimit ends the process, as does a process found using more than MemoryLimit.
// Once the process has ended, for whatever reason, Ended says what the view shows instead.
class PageProcessWatchdog {
  public:
    using Clock = std::chrono::steady_clock;
    // A page's script or layout may hold the process for a second or two on a loaded machine, and
    // the engine itself calls a process unresponsive after 3 s; 5 s ends a frozen page before a
    // reader gives up on it, and stays clear of a slow one.
    static constexpr std::chrono::seconds AnswerLimit{5};
    // While nothing is asked, one look in 10 s: a page that freezes later is ended within 15 s.
    static constexpr std::chrono::seconds QuietProbePeriod{10};
    // A frozen script keeps a core busy, or its share of one on a loaded machine (a third beside
    // twice as many busy programs as cores); an idle page uses well under 1 %. A process that used
    // less than this share of a quiet period is idle and is not probed, so that a window left
    // open never wakes it.
    static constexpr int IdleCpuPercent = 5;
    // A page just shown is the likeliest to freeze: its first scripts run then.
    static constexpr std::chrono::seconds NewPageProbeDelay{1};
    // A help page takes under a hundred MB; a page growing without end is ended long before it
    // takes the machine, and a frozen script's growth, which the engine's own limit does not see
    // (its check runs on the frozen thread), is read from outside the process.
    static constexpr std::uint64_t MemoryLimit = std::uint64_t{1024} * 1024 * 1024;
    // The process's pages are made resident by its own faults, on its CPU time (zeroing a MB
    // alone takes tens of microseconds): until it has used this much since its memory was last
    // read, it cannot have grown by more than some tens of MB, and its memory is not read again.
    static constexpr std::chrono::milliseconds GrowthCpu{1};

    // A page display was asked of the engine (a command, the history, a link, a search): the
    // page the view must show next. Probes at once, so that a frozen process is found while the
    // request waits.
    void Asked(const std::string& url, Clock::time_point now);
    // The engine committed a load of url: it works, and shows url.
    void Shown(const std::string& url, Clock::time_point now);

    // When a probe or an end next falls due; nothing before the engine has shown a page. The view
    // calls At at every tick of the window's timer and whenever the engine reports; At acts only
    // once this time has come.
    std::optional<Clock::time_point> Due() const;
    enum class Action { None, Probe, End };
    // Whether the process's memory, the dearer read, is worth reading, given its CPU time.
    bool WantsMemory(std::optional<std::chrono::nanoseconds> cpu) const;
    // What the view does now, given the process's CPU time and resident memory where they were
    // read: send a probe (then Answered once it is answered), end the process, or nothing.
    // Without the CPU time, every quiet period is probed.
    Action At(Clock::time_point now, std::optional<std::chrono::nanoseconds> cpu = std::nullopt,
              std::optional<std::uint64_t> resident = std::nullopt);
    void Answered(Clock::time_point now);
    // Another process now runs the pages: its CPU time and memory are measured from its own first
    // reading.
    void ProcessStarted();

    // ByViewer: the view ended it, as At asked; the watch knows why.
    enum class Ending { ByViewer, OverMemoryLimit, Crashed };
    // What the view shows once the process has ended: Url, loaded again, or the viewer's page
    // for Trouble at Url. Nothing when no page was ever shown or asked.
    struct Recovery {
        std::string Url;
        std::optional<PageTrouble> Trouble;
    };
    std::optional<Recovery> Ended(Ending why);

  private:
    std::string AskedUrl;
    std::string ShownUrl;
    bool Started = false;
    bool AskPending = false;
    bool NewPage = false;
    // Why At asked for the process's end.
    Ending EndAsked = Ending::ByViewer;
    std::optional<Clock::time_point> ProbeSent;
    // When the process last answered, showed a page or was found idle.
    Clock::time_point QuietFrom{};
    // The process's CPU time at the first look of the quiet period.
    struct CpuMark {
        Clock::time_point At;
        std::chrono::nanoseconds Cpu;
    };
    std::optional<CpuMark> QuietMark;
    // The process's CPU time when its memory was last read.
    std::optional<std::chrono::nanoseconds> MemoryReadAt;
    // The page shown or loaded again after an end, until the process has answered a probe with
    // it: a page whose process died once is loaded again, one that ends it again is not.
    std::string Recovering;
};
