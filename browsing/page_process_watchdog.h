#pragma once

#include "browsing/error_page.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The watchdog on the browser engine's processes, so that a page that never ends its script, grows
// without end, keeps the machine busy or dies, or a network process that stops answering, never
// leaves the reader with a dead picture. The view probes the page process (a message it must
// answer) when a page is asked for, a second after a page is shown, and whenever it kept busy for
// BusyLookPeriod; a probe unanswered for AnswerLimit ends the process, as does a process found
// using more than MemoryLimit or more than a core for BusyLimit. The network process, which every
// page shares, is probed when a page is asked for and bound by the same MemoryLimit; when it must
// end, the page process ends with it. Once the page process has ended, for whatever reason, Ended
// says what the view shows instead.
class PageProcessWatchdog {
  public:
    using Clock = std::chrono::steady_clock;
    // A page's script or layout may hold the process for a second or two on a loaded machine, and
    // the engine itself calls a process unresponsive after 3 s; 5 s ends a frozen page before a
    // reader gives up on it, and stays clear of a slow one.
    static constexpr std::chrono::seconds AnswerLimit{5};
    // A frozen script keeps a core busy, or its share of one on a loaded machine (a third beside
    // twice as many busy programs as cores); an idle page uses well under 1 %. A process that used
    // this share of a look period is probed: a freeze, whenever it starts, is probed within a
    // look period and a tick and ended AnswerLimit later, within 7 s. An idle process is never
    // probed, so that a window left open never wakes it.
    static constexpr int IdleCpuPercent = 5;
    static constexpr std::chrono::milliseconds BusyLookPeriod{500};
    // Where the process's CPU time cannot be read, it is probed once in each of these.
    static constexpr std::chrono::seconds QuietProbePeriod{10};
    // A page just shown is the likeliest to freeze: its first scripts run then.
    static constexpr std::chrono::seconds NewPageProbeDelay{1};
    // Work a page hands to its workers leaves its main thread free to answer: a page that keeps
    // more than a core busy for this long is ended as busy. No help page computes for seconds.
    static constexpr std::chrono::seconds BusyLimit{10};
    // A help page takes under a hundred MB; a page growing without end is ended long before it
    // takes the machine, and a frozen script's growth, which the engine's own limit does not see
    // (its check runs on the frozen thread), is read from outside the process. The network
    // process, which holds the pages' blobs, is bound alike.
    static constexpr std::uint64_t MemoryLimit = std::uint64_t{1024} * 1024 * 1024;
    // A process's pages are made resident by its own faults, on its CPU time (zeroing a MB
    // alone takes tens of microseconds): until it has used this much since its memory was last
    // read, it cannot have grown by more than some tens of MB, and its memory is not read again.
    static constexpr std::chrono::milliseconds GrowthCpu{1};
    // A local page opens in milliseconds; one neither shown nor failed this long after it was
    // asked waits on a network process whose threads are held (a file that never answers), which
    // is then ended, and the page asked loaded again, well within the 20 s a host waits.
    static constexpr std::chrono::seconds LocalLoadLimit{6};

    // A page display was asked of the engine (a command, the history, a link, a search): the
    // page the view must show next, or empty when the history decides it. Probes the page process
    // and the network process at once, so that a frozen one is found while the request waits.
    void Asked(const std::string& url, Clock::time_point now);
    // The engine committed a load of url, or failed it: it works, and shows url.
    void Shown(const std::string& url, Clock::time_point now);

    // When the page process's next probe or end is due, where the CPU time is not read; nothing
    // before the engine has shown a page.
    std::optional<Clock::time_point> Due() const;
    enum class Action { None, Probe, End };
    // Whether the process's memory, the dearer read, is worth reading, given its CPU time.
    bool WantsMemory(std::optional<std::chrono::nanoseconds> cpu) const;
    // What the view does now to the page process, given its CPU time and resident memory where
    // they were read: send a probe (then Answered once it is answered), end the process, or
    // nothing. The view calls it at every tick of its timer and whenever the engine reports.
    Action At(Clock::time_point now, std::optional<std::chrono::nanoseconds> cpu = std::nullopt,
              std::optional<std::uint64_t> resident = std::nullopt);
    void Answered(Clock::time_point now);
    // Another process now runs the pages: its CPU time and memory are measured from its own first
    // reading.
    void ProcessStarted();

    // The same for the network process. End means: end the network process and the page process
    // (Ended follows for the page process).
    bool NetworkWantsMemory(std::optional<std::chrono::nanoseconds> cpu) const;
    Action NetworkAt(Clock::time_point now,
                     std::optional<std::chrono::nanoseconds> cpu = std::nullopt,
                     std::optional<std::uint64_t> resident = std::nullopt);
    void NetworkAnswered();
    void NetworkStarted();

    // ByViewer: the view ended it, as At or NetworkAt asked; the watch knows why.
    enum class Ending { ByViewer, OverMemoryLimit, Crashed };
    // What the view shows once the page process has ended: Url, loaded again, or the viewer's
    // page for Trouble at Url. Nothing when no page was ever shown or asked.
    struct Recovery {
        std::string Url;
        std::optional<PageTrouble> Trouble;
    };
    std::optional<Recovery> Ended(Ending why, Clock::time_point now);

  private:
    // Why the watch asked for the page process's end.
    enum class Cause { Unresponsive, Memory, Busy, NetworkStuck };
    struct CpuMark {
        Clock::time_point At;
        std::chrono::nanoseconds Cpu;
    };
    Action AskEnd(Cause cause, Clock::time_point now);
    void ExpectLoad(const std::string& url, Clock::time_point now);

    std::string AskedUrl;
    std::string ShownUrl;
    bool Started = false;
    bool AskPending = false;
    bool NewPage = false;
    Cause EndCause = Cause::Unresponsive;
    // When an end was asked, until the process has ended: nothing else is asked meanwhile.
    std::optional<Clock::time_point> EndAsked;
    std::optional<Clock::time_point> ProbeSent;
    // When the process last answered, showed a page or was found idle.
    Clock::time_point QuietFrom{};
    // The CPU time at the start of the current look period.
    std::optional<CpuMark> LookMark;
    // The CPU time at the start of the current second, and since when every second has used more
    // than a core, since the page was shown.
    std::optional<CpuMark> BusyMark;
    std::optional<Clock::time_point> BusySince;
    // The process's CPU time when its memory was last read.
    std::optional<std::chrono::nanoseconds> MemoryReadAt;
    // The page shown or loaded again after an end, until the process has answered a probe with
    // it: a page whose process died once is loaded again, one that ends it again is not.
    std::string Recovering;

    // The network process is watched once the engine has shown a page, when it surely runs.
    bool NetworkWatched = false;
    bool NetworkProbeWanted = false;
    std::optional<Clock::time_point> NetworkProbeSent;
    std::optional<std::chrono::nanoseconds> NetworkMemoryReadAt;
    // When the local page asked was asked, until a load settles.
    std::optional<Clock::time_point> LocalLoadAsked;
};
