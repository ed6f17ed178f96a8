#include "browsing/page_process_watchdog.h"

#include "common/text.h"

namespace {

std::string WithoutFragment(const std::string& url) {
    return url.substr(0, url.find('#'));
}

bool IsLocal(const std::string& url) {
    return StartsWithNoCase(url, "file:");
}

bool Exceeds(std::optional<std::uint64_t> resident) {
    return resident && *resident > PageProcessWatchdog::MemoryLimit;
}

bool Grew(std::optional<std::chrono::nanoseconds> cpu,
          std::optional<std::chrono::nanoseconds> readAt) {
    return !cpu || !readAt || *cpu - *readAt >= PageProcessWatchdog::GrowthCpu;
}

} // namespace

void PageProcessWatchdog::Asked(const std::string& url, Clock::time_point now) {
    AskedUrl = url;
    AskPending = true;
    NetworkProbeWanted = true;
    ExpectLoad(url, now);
}

// A load of another local document must settle within LocalLoadLimit; an anchor of the page shown
// loads nothing, and the history's target is not known.
void PageProcessWatchdog::ExpectLoad(const std::string& url, Clock::time_point now) {
    if (IsLocal(url) && WithoutFragment(url) != WithoutFragment(ShownUrl)) {
        LocalLoadAsked = now;
    } else {
        LocalLoadAsked.reset();
    }
}

void PageProcessWatchdog::Shown(const std::string& url, Clock::time_point now) {
    if (WithoutFragment(url) != WithoutFragment(Recovering)) {
        Recovering.clear();
    }
    ShownUrl = url;
    Started = true;
    NetworkWatched = true;
    LocalLoadAsked.reset();
    // A commit is an answer too.
    AskPending = false;
    NewPage = true;
    QuietFrom = now;
    LookMark.reset();
    // What the page before kept busy is not this page's doing.
    BusyMark.reset();
    BusySince.reset();
}

std::optional<PageProcessWatchdog::Clock::time_point> PageProcessWatchdog::Due() const {
    if (!Started) {
        return std::nullopt;
    }
    if (EndAsked) {
        return *EndAsked + AnswerLimit;
    }
    if (ProbeSent) {
        return *ProbeSent + AnswerLimit;
    }
    return AskPending ? QuietFrom
           : NewPage  ? QuietFrom + NewPageProbeDelay
                      : QuietFrom + QuietProbePeriod;
}

bool PageProcessWatchdog::WantsMemory(std::optional<std::chrono::nanoseconds> cpu) const {
    return Grew(cpu, MemoryReadAt);
}

PageProcessWatchdog::Action PageProcessWatchdog::AskEnd(Cause cause, Clock::time_point now) {
    EndCause = cause;
    EndAsked = now;
    return Action::End;
}

PageProcessWatchdog::Action PageProcessWatchdog::At(Clock::time_point now,
                                                    std::optional<std::chrono::nanoseconds> cpu,
                                                    std::optional<std::uint64_t> resident) {
    if (EndAsked) {
        // The end asked is under way; it is asked again if the engine never reports it.
        return now >= *EndAsked + AnswerLimit ? AskEnd(EndCause, now) : Action::None;
    }
    if (resident) {
        MemoryReadAt = cpu;
        if (Exceeds(resident)) {
            return AskEnd(Cause::Memory, now);
        }
    }
    if (cpu && Started) {
        // More than a core, in every second of BusyLimit.
        if (!BusyMark) {
            BusyMark = CpuMark{now, *cpu};
        } else if (now - BusyMark->At >= std::chrono::seconds(1)) {
            if (*cpu - BusyMark->Cpu > now - BusyMark->At) {
                BusySince = BusySince.value_or(BusyMark->At);
            } else {
                BusySince.reset();
            }
            BusyMark = CpuMark{now, *cpu};
        }
        if (BusySince && now - *BusySince >= BusyLimit) {
            return AskEnd(Cause::Busy, now);
        }
    }
    const std::optional<Clock::time_point> due = Due();
    if (!due) {
        return Action::None;
    }
    if (ProbeSent) {
        return now >= *due ? AskEnd(Cause::Unresponsive, now) : Action::None;
    }
    bool probe = (AskPending || NewPage) && now >= *due;
    if (!probe && !AskPending && !NewPage) {
        if (!cpu) {
            probe = now >= *due;
        } else if (!LookMark) {
            LookMark = CpuMark{now, *cpu};
        } else if (now - LookMark->At >= BusyLookPeriod) {
            probe = (*cpu - LookMark->Cpu) * 100 >= (now - LookMark->At) * IdleCpuPercent;
            LookMark = CpuMark{now, *cpu};
        }
    }
    if (!probe) {
        return Action::None;
    }
    ProbeSent = now;
    AskPending = false;
    NewPage = false;
    return Action::Probe;
}

void PageProcessWatchdog::ProcessStarted() {
    LookMark.reset();
    BusyMark.reset();
    BusySince.reset();
    MemoryReadAt.reset();
}

void PageProcessWatchdog::Answered(Clock::time_point now) {
    ProbeSent.reset();
    QuietFrom = now;
    LookMark.reset();
    // The page shown lived on: a later end is not its doing.
    Recovering.clear();
}

bool PageProcessWatchdog::NetworkWantsMemory(std::optional<std::chrono::nanoseconds> cpu) const {
    return Grew(cpu, NetworkMemoryReadAt);
}

PageProcessWatchdog::Action
PageProcessWatchdog::NetworkAt(Clock::time_point now, std::optional<std::chrono::nanoseconds> cpu,
                               std::optional<std::uint64_t> resident) {
    if (!NetworkWatched || EndAsked) {
        return Action::None;
    }
    if (resident) {
        NetworkMemoryReadAt = cpu;
    }
    std::optional<Cause> cause;
    if (Exceeds(resident)) {
        cause = Cause::Memory;
    } else if ((NetworkProbeSent && now >= *NetworkProbeSent + AnswerLimit) ||
               (LocalLoadAsked && now >= *LocalLoadAsked + LocalLoadLimit)) {
        cause = Cause::NetworkStuck;
    }
    if (cause) {
        NetworkProbeSent.reset();
        NetworkProbeWanted = false;
        LocalLoadAsked.reset();
        NetworkStarted();
        return AskEnd(*cause, now);
    }
    if (NetworkProbeWanted && !NetworkProbeSent) {
        NetworkProbeWanted = false;
        NetworkProbeSent = now;
        return Action::Probe;
    }
    return Action::None;
}

void PageProcessWatchdog::NetworkAnswered() {
    NetworkProbeSent.reset();
}

void PageProcessWatchdog::NetworkStarted() {
    NetworkMemoryReadAt.reset();
}

std::optional<PageProcessWatchdog::Recovery> PageProcessWatchdog::Ended(Ending why,
                                                                        Clock::time_point now) {
    const bool asked = EndAsked.has_value();
    EndAsked.reset();
    const Cause cause = why == Ending::OverMemoryLimit ? Cause::Memory : EndCause;
    EndCause = Cause::Unresponsive;
    // A process killed from outside, or one ended with a network process that stopped answering,
    // costs the reader nothing: the page comes back, unless it was what ended the process again.
    const bool crashed = why == Ending::Crashed ||
                         (why == Ending::ByViewer && asked && cause == Cause::NetworkStuck);
    ProbeSent.reset();
    ProcessStarted();
    AskPending = false;
    NewPage = false;
    LocalLoadAsked.reset();
    // Probes start again once the new process has shown a page.
    Started = false;
    std::string culprit;
    std::optional<Recovery> recovery;
    if (!AskedUrl.empty() && WithoutFragment(AskedUrl) != WithoutFragment(ShownUrl)) {
        // A page asked for after the one shown was never reached: the page shown held the
        // process, and the page asked for is loaded, once.
        if (AskedUrl != Recovering) {
            Recovering = AskedUrl;
            recovery = Recovery{AskedUrl, std::nullopt};
        } else {
            culprit = AskedUrl;
        }
    } else {
        culprit = !ShownUrl.empty() ? ShownUrl : AskedUrl;
    }
    if (!recovery && !culprit.empty()) {
        if (crashed && culprit != Recovering) {
            recovery = Recovery{culprit, std::nullopt};
        } else {
            const PageTrouble trouble = crashed                  ? PageTrouble::Unresponsive
                                        : cause == Cause::Memory ? PageTrouble::TooMuchMemory
                                        : cause == Cause::Busy   ? PageTrouble::Busy
                                                                 : PageTrouble::Unresponsive;
            recovery = Recovery{culprit, trouble};
        }
        Recovering = culprit;
    }
    // The page loaded again must settle like any other.
    if (recovery && !recovery->Trouble && IsLocal(recovery->Url)) {
        LocalLoadAsked = now;
    }
    return recovery;
}
