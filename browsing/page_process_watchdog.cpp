#include "browsing/page_process_watchdog.h"

namespace {

std::string WithoutFragment(const std::string& url) {
    return url.substr(0, url.find('#'));
}

} // namespace

void PageProcessWatchdog::Asked(const std::string& url, Clock::time_point) {
    AskedUrl = url;
    AskPending = true;
}

void PageProcessWatchdog::Shown(const std::string& url, Clock::time_point now) {
    if (WithoutFragment(url) != WithoutFragment(Recovering)) {
        Recovering.clear();
    }
    ShownUrl = url;
    Started = true;
    // A commit is an answer too.
    AskPending = false;
    NewPage = true;
    QuietFrom = now;
    QuietMark.reset();
}

std::optional<PageProcessWatchdog::Clock::time_point> PageProcessWatchdog::Due() const {
    if (!Started) {
        return std::nullopt;
    }
    if (ProbeSent) {
        return *ProbeSent + AnswerLimit;
    }
    return AskPending ? QuietFrom
           : NewPage  ? QuietFrom + NewPageProbeDelay
                      : QuietFrom + QuietProbePeriod;
}

bool PageProcessWatchdog::WantsMemory(std::optional<std::chrono::nanoseconds> cpu) const {
    return !cpu || !MemoryReadAt || *cpu - *MemoryReadAt >= GrowthCpu;
}

PageProcessWatchdog::Action PageProcessWatchdog::At(Clock::time_point now,
                                                    std::optional<std::chrono::nanoseconds> cpu,
                                                    std::optional<std::uint64_t> resident) {
    if (resident) {
        MemoryReadAt = cpu;
        if (*resident > MemoryLimit) {
            EndAsked = Ending::OverMemoryLimit;
            return Action::End;
        }
    }
    if (cpu && !QuietMark) {
        QuietMark = CpuMark{now, *cpu};
    }
    const std::optional<Clock::time_point> due = Due();
    if (!due || now < *due) {
        return Action::None;
    }
    if (ProbeSent) {
        EndAsked = Ending::ByViewer;
        return Action::End;
    }
    if (!AskPending && !NewPage && cpu && QuietMark &&
        (*cpu - QuietMark->Cpu) * 100 < (now - QuietMark->At) * IdleCpuPercent) {
        QuietFrom = now;
        QuietMark = CpuMark{now, *cpu};
        return Action::None;
    }
    ProbeSent = now;
    AskPending = false;
    NewPage = false;
    return Action::Probe;
}

void PageProcessWatchdog::ProcessStarted() {
    QuietMark.reset();
    MemoryReadAt.reset();
}

void PageProcessWatchdog::Answered(Clock::time_point now) {
    ProbeSent.reset();
    QuietFrom = now;
    QuietMark.reset();
    // The page shown lived on: a later end is not its doing.
    Recovering.clear();
}

std::optional<PageProcessWatchdog::Recovery> PageProcessWatchdog::Ended(Ending why) {
    if (why == Ending::ByViewer) {
        why = EndAsked;
    }
    EndAsked = Ending::ByViewer;
    ProbeSent.reset();
    ProcessStarted();
    AskPending = false;
    NewPage = false;
    // Probes start again once the new process has shown a page.
    Started = false;
    std::string culprit;
    if (!AskedUrl.empty() && WithoutFragment(AskedUrl) != WithoutFragment(ShownUrl)) {
        // A page asked for after the one shown was never reached: the page shown held the
        // process, and the page asked for is loaded, once.
        if (AskedUrl != Recovering) {
            Recovering = AskedUrl;
            return Recovery{AskedUrl, std::nullopt};
        }
        culprit = AskedUrl;
    } else {
        culprit = !ShownUrl.empty() ? ShownUrl : AskedUrl;
    }
    if (culprit.empty()) {
        return std::nullopt;
    }
    // A process killed from outside costs the reader nothing: the page comes back, unless it was
    // what ended the process again.
    if (why == Ending::Crashed && culprit != Recovering) {
        Recovering = culprit;
        return Recovery{culprit, std::nullopt};
    }
    Recovering = culprit;
    return Recovery{culprit, why == Ending::OverMemoryLimit ? PageTrouble::TooMuchMemory
                                                            : PageTrouble::Unresponsive};
}
