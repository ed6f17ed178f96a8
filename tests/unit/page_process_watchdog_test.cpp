#include "browsing/page_process_watchdog.h"

#include "support/printers.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Action = PageProcessWatchdog::Action;
using Ending = PageProcessWatchdog::Ending;
constexpr std::uint64_t MB = 1024 * 1024;
const PageProcessWatchdog::Clock::time_point Start{};

TEST(PageProcessWatchdog, ProbesOnlyOnceAPageIsShownThenWhenAskedAndWhenQuiet) {
    PageProcessWatchdog watch;
    watch.Asked("file:///m/EN001.htm", Start);
    EXPECT_FALSE(watch.Due());
    EXPECT_EQ(watch.At(Start + 1h), Action::None);
    watch.Shown("file:///m/EN001.htm", Start);
    // A page just shown is probed a second later, then every quiet period.
    EXPECT_EQ(watch.Due(), Start + PageProcessWatchdog::NewPageProbeDelay);
    EXPECT_EQ(watch.At(Start + 1s), Action::Probe);
    watch.Answered(Start);
    EXPECT_EQ(watch.Due(), Start + PageProcessWatchdog::QuietProbePeriod);
    EXPECT_EQ(watch.At(Start + 9s), Action::None);
    EXPECT_EQ(watch.At(Start + 10s), Action::Probe);
    // One probe at a time, ended when unanswered for the limit.
    EXPECT_EQ(watch.Due(), Start + 10s + PageProcessWatchdog::AnswerLimit);
    EXPECT_EQ(watch.At(Start + 14s), Action::None);
    watch.Answered(Start + 11s);
    EXPECT_EQ(watch.Due(), Start + 21s);
    // A page asked for probes at once.
    watch.Asked("file:///m/EN002.htm", Start + 12s);
    EXPECT_EQ(watch.At(Start + 12s), Action::Probe);
    EXPECT_EQ(watch.At(Start + 16s), Action::None);
    EXPECT_EQ(watch.At(Start + 17s), Action::End);
}

TEST(PageProcessWatchdog, WhatTheViewShowsOnceTheProcessEnded) {
    struct Row {
        const char* Name;
        const char* Shown;
        const char* AskedAfter;
        Ending Why;
        std::string Url;
        std::optional<PageTrouble> Trouble;
    };
    const Row rows[] = {
        {"frozen page", "file:///m/loop.htm", nullptr, Ending::ByViewer, "file:///m/loop.htm",
         PageTrouble::Unresponsive},
        {"greedy page", "http://s/big.htm", nullptr, Ending::OverMemoryLimit, "http://s/big.htm",
         PageTrouble::TooMuchMemory},
        {"process killed from outside", "file:///m/EN015.htm#L003", nullptr, Ending::Crashed,
         "file:///m/EN015.htm#L003", std::nullopt},
        {"a command taken while frozen", "file:///m/loop.htm", "file:///m/EN016.htm",
         Ending::ByViewer, "file:///m/EN016.htm", std::nullopt},
        {"an anchor of the same page asked", "file:///m/EN015.htm", "file:///m/EN015.htm#L002",
         Ending::OverMemoryLimit, "file:///m/EN015.htm", PageTrouble::TooMuchMemory},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        PageProcessWatchdog watch;
        watch.Asked(row.Shown, Start);
        watch.Shown(row.Shown, Start);
        if (row.AskedAfter != nullptr) {
            watch.Asked(row.AskedAfter, Start + 1s);
        }
        const std::optional<PageProcessWatchdog::Recovery> recovery =
            watch.Ended(row.Why, Start + 2s);
        ASSERT_TRUE(recovery);
        EXPECT_EQ(recovery->Url, row.Url);
        EXPECT_EQ(recovery->Trouble, row.Trouble);
        // Nothing is probed until the new process shows a page.
        EXPECT_FALSE(watch.Due());
    }
    EXPECT_FALSE(PageProcessWatchdog().Ended(Ending::Crashed, Start));
}

// A page that ends the process each time it is shown is loaded again once, then not.
TEST(PageProcessWatchdog, APageThatEndsTheProcessAgainIsNotLoadedAgain) {
    PageProcessWatchdog watch;
    watch.Asked("file:///m/crash.htm", Start);
    watch.Shown("file:///m/crash.htm", Start);
    EXPECT_EQ(watch.Ended(Ending::Crashed, Start + 30s)->Trouble, std::nullopt);
    watch.Shown("file:///m/crash.htm", Start + 1s);
    EXPECT_EQ(watch.Ended(Ending::Crashed, Start + 30s)->Trouble, PageTrouble::Unresponsive);
    // Once the page lived on, a later kill brings it back again.
    watch.Shown("file:///m/crash.htm", Start + 2s);
    EXPECT_EQ(watch.At(Start + 3s), Action::Probe);
    watch.Answered(Start + 3s);
    EXPECT_EQ(watch.Ended(Ending::Crashed, Start + 30s)->Trouble, std::nullopt);
    // A page asked while frozen that freezes the process again on its way is shown as ended.
    watch.Shown("file:///m/loop.htm", Start + 20s);
    watch.Asked("file:///m/EN016.htm", Start + 21s);
    EXPECT_EQ(watch.Ended(Ending::ByViewer, Start + 30s)->Url, "file:///m/EN016.htm");
    const std::optional<PageProcessWatchdog::Recovery> again =
        watch.Ended(Ending::ByViewer, Start + 30s);
    EXPECT_EQ(again->Url, "file:///m/EN016.htm");
    EXPECT_EQ(again->Trouble, PageTrouble::Unresponsive);
}

// The engine's own limit is checked on the page's thread, which a frozen script holds: the view
// reads the process's memory from outside, whatever the probes say.
TEST(PageProcessWatchdog, AProcessOverTheMemoryLimitIsEndedAsGreedy) {
    PageProcessWatchdog watch;
    watch.Asked("file:///m/greedy.htm", Start);
    watch.Shown("file:///m/greedy.htm", Start);
    EXPECT_EQ(watch.At(Start + 100ms, std::nullopt, 900 * MB), Action::None);
    EXPECT_EQ(watch.At(Start + 200ms, std::nullopt, PageProcessWatchdog::MemoryLimit + 1),
              Action::End);
    const std::optional<PageProcessWatchdog::Recovery> recovery =
        watch.Ended(Ending::ByViewer, Start + 30s);
    EXPECT_EQ(recovery->Trouble, PageTrouble::TooMuchMemory);
    // The engine's own end at its limit says the same.
    watch.Shown("file:///m/greedy.htm", Start + 1s);
    EXPECT_EQ(watch.Ended(Ending::OverMemoryLimit, Start + 30s)->Trouble,
              PageTrouble::TooMuchMemory);
    // An end for an unanswered probe is told apart from one for memory.
    watch.Asked("file:///m/loop.htm", Start + 2s);
    watch.Shown("file:///m/loop.htm", Start + 2s);
    EXPECT_EQ(watch.At(Start + 3s, std::nullopt, 100 * MB), Action::Probe);
    EXPECT_EQ(watch.At(Start + 8s, std::nullopt, 100 * MB), Action::End);
    EXPECT_EQ(watch.Ended(Ending::ByViewer, Start + 30s)->Trouble, PageTrouble::Unresponsive);
}

// A page process as the view's timer sees it, a tick every 250 ms: it uses Cores of CPU from each
// given time on, and its main thread answers a probe at the next tick unless it is frozen then.
// A phase may start with a new page shown.
struct Phase {
    std::chrono::milliseconds From;
    double Cores;
    bool Frozen;
    bool NewPage = false;
};

struct Simulated {
    // The first time the watch asks for the end, or nothing; the probes sent.
    std::optional<std::chrono::milliseconds> EndAt;
    int Probes = 0;
};

Simulated Simulate(PageProcessWatchdog& watch, const std::vector<Phase>& phases,
                   std::chrono::milliseconds until) {
    using std::chrono::milliseconds;
    Simulated seen;
    std::chrono::nanoseconds cpu{0};
    bool probed = false;
    const Phase* phase = &phases.front();
    for (milliseconds t{0}; t <= until; t += milliseconds(250)) {
        for (const Phase& next : phases) {
            if (next.From == t && next.NewPage) {
                watch.Shown("file:///m/next.htm", Start + t);
            }
            if (next.From <= t) {
                phase = &next;
            }
        }
        if (probed && !phase->Frozen) {
            watch.Answered(Start + t);
            probed = false;
        }
        switch (watch.At(Start + t, cpu)) {
        case Action::Probe:
            ++seen.Probes;
            probed = true;
            break;
        case Action::End:
            seen.EndAt = t;
            return seen;
        case Action::None:
            break;
        }
        cpu += std::chrono::nanoseconds(static_cast<long long>(phase->Cores * 250'000'000));
    }
    return seen;
}

// A freeze is ended within 7 s of its start, however long the page was quiet before; an idle page
// is never probed, so that a window left open never wakes its process.
TEST(PageProcessWatchdog, AFreezeIsEndedWithinSevenSecondsWheneverItStarts) {
    using std::chrono::milliseconds;
    struct Row {
        const char* Name;
        milliseconds FreezeAt;
        double Cores;
    };
    const Row rows[] = {
        {"at once", 0ms, 1.0},
        {"as the first probe is answered", 1'250ms, 1.0},
        {"while quiet", 4'100ms, 1.0},
        {"20 s after the page is shown", 20'000ms, 1.0},
        {"a minute after, on a loaded machine", 60'130ms, 0.1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        PageProcessWatchdog watch;
        watch.Shown("file:///m/EN001.htm", Start);
        const Simulated seen = Simulate(
            watch, {{0ms, 0.002, false}, {row.FreezeAt, row.Cores, true}}, row.FreezeAt + 20s);
        ASSERT_TRUE(seen.EndAt);
        EXPECT_LE(*seen.EndAt - row.FreezeAt, 7s);
        EXPECT_EQ(watch.Ended(Ending::ByViewer, Start + *seen.EndAt)->Trouble,
                  PageTrouble::Unresponsive);
    }
    PageProcessWatchdog idle;
    idle.Shown("file:///m/EN001.htm", Start);
    // Only the new page's probe.
    EXPECT_EQ(Simulate(idle, {{0ms, 0.002, false}}, 10min).Probes, 1);
    PageProcessWatchdog busyAWhile;
    busyAWhile.Shown("file:///m/EN001.htm", Start);
    const Simulated seen =
        Simulate(busyAWhile, {{0ms, 0.002, false}, {5s, 0.5, false}, {8s, 0.002, false}}, 2min);
    EXPECT_FALSE(seen.EndAt) << "a busy page that answers is left alone";
    EXPECT_GT(seen.Probes, 1);
    EXPECT_LT(seen.Probes, 10);
}

// Work a page hands to its workers leaves its main thread to answer: more than a core for
// BusyLimit ends it as busy, whatever the probes say.
TEST(PageProcessWatchdog, APageThatKeepsMoreThanACoreBusyForTenSecondsIsEndedAsBusy) {
    using std::chrono::milliseconds;
    struct Row {
        const char* Name;
        std::vector<Phase> Phases;
        std::optional<milliseconds> EndAt;
    };
    const Row rows[] = {
        {"four busy workers from the start", {{0ms, 4.0, false}}, 10'000ms},
        {"two busy workers after a quiet minute",
         {{0ms, 0.01, false}, {60s, 2.0, false}},
         70'000ms},
        {"busy workers of the page before, then of this one",
         {{0ms, 4.0, false}, {8s, 4.0, false, true}},
         18'000ms},
        {"a core and a little more", {{0ms, 1.2, false}}, 10'000ms},
        {"one core: a single busy worker", {{0ms, 1.0, false}}, std::nullopt},
        {"four cores for 9 s, then quiet", {{0ms, 4.0, false}, {9s, 0.01, false}}, std::nullopt},
        {"two cores for 9 s, twice, a quiet second between",
         {{0ms, 2.0, false}, {9s, 0.0, false}, {10s, 2.0, false}, {19s, 0.0, false}},
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        PageProcessWatchdog watch;
        watch.Shown("file:///m/workers.htm", Start);
        const Simulated seen = Simulate(watch, row.Phases, 3min);
        EXPECT_EQ(seen.EndAt, row.EndAt);
        if (row.EndAt) {
            EXPECT_EQ(watch.Ended(Ending::ByViewer, Start + *row.EndAt)->Trouble,
                      PageTrouble::Busy);
        }
    }
}

// A command's page is shown, or the viewer's page, well within the 20 s a host waits, whatever
// the network process does: stopped, its threads held by a file, or growing.
TEST(PageProcessWatchdog, ANetworkProcessThatStopsAnsweringOrGrowsIsEndedWithThePageProcess) {
    const std::string shown = "file:///m/EN001.htm";
    const std::string asked = "file:///m/EN002.htm";
    struct Row {
        const char* Name;
        std::string Asked;
        bool Answers;
        std::optional<std::uint64_t> Resident;
        std::optional<std::chrono::seconds> EndAt;
    };
    const Row rows[] = {
        {"stopped", asked, false, 50 * MB, PageProcessWatchdog::AnswerLimit},
        {"its threads held by a file", asked, true, 50 * MB, PageProcessWatchdog::LocalLoadLimit},
        {"a web page waits on the site, not on the process", "http://s/slow.htm", true, 50 * MB,
         std::nullopt},
        {"an anchor of the page shown loads nothing", shown + "#L2", true, 50 * MB, std::nullopt},
        {"the history's page, not known", "", true, 50 * MB, std::nullopt},
        {"over the memory limit", asked, true, PageProcessWatchdog::MemoryLimit + 1, 0s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        PageProcessWatchdog watch;
        watch.Asked(shown, Start);
        watch.Shown(shown, Start);
        watch.Asked(row.Asked, Start);
        std::optional<std::chrono::seconds> endAt;
        for (std::chrono::milliseconds t{0}; t <= 30s && !endAt; t += 250ms) {
            const Action action = watch.NetworkAt(Start + t, std::nullopt, row.Resident);
            if (action == Action::Probe && row.Answers) {
                watch.NetworkAnswered();
            }
            if (action == Action::End) {
                endAt = std::chrono::duration_cast<std::chrono::seconds>(t);
                // The page process is ended with it, and not asked anything meanwhile.
                EXPECT_EQ(watch.At(Start + t + 1s, 20s), Action::None);
            }
        }
        EXPECT_EQ(endAt, row.EndAt);
        if (!endAt) {
            continue;
        }
        const std::optional<PageProcessWatchdog::Recovery> recovery =
            watch.Ended(Ending::ByViewer, Start + *endAt);
        ASSERT_TRUE(recovery);
        // The page shown held the process: the page asked is loaded in a new one.
        EXPECT_EQ(recovery->Url, row.Asked);
        EXPECT_EQ(recovery->Trouble, std::nullopt);
    }
}

// A page loaded again after its network process was ended that holds the new one again gets the
// viewer's page, in all within the 20 s; so does the page shown that grows it.
TEST(PageProcessWatchdog, APageThatHoldsOrGrowsTheNetworkProcessItselfGetsTheViewersPage) {
    PageProcessWatchdog watch;
    watch.Shown("file:///m/EN001.htm", Start);
    // Not watched before a page is shown: the process may still be starting.
    PageProcessWatchdog starting;
    starting.Asked("file:///m/EN001.htm", Start);
    EXPECT_EQ(starting.NetworkAt(Start), Action::None);
    EXPECT_EQ(starting.NetworkAt(Start + 1min), Action::None);

    watch.Asked("file:///m/pipe.htm", Start + 1s);
    EXPECT_EQ(watch.NetworkAt(Start + 1s), Action::Probe);
    watch.NetworkAnswered();
    EXPECT_EQ(watch.NetworkAt(Start + 6900ms), Action::None);
    EXPECT_EQ(watch.NetworkAt(Start + 7s), Action::End);
    const std::optional<PageProcessWatchdog::Recovery> first =
        watch.Ended(Ending::ByViewer, Start + 7500ms);
    EXPECT_EQ(first->Url, "file:///m/pipe.htm");
    EXPECT_EQ(first->Trouble, std::nullopt);
    // The page loaded again never settles either.
    EXPECT_EQ(watch.NetworkAt(Start + 13400ms), Action::None);
    EXPECT_EQ(watch.NetworkAt(Start + 13500ms), Action::End);
    const std::optional<PageProcessWatchdog::Recovery> again =
        watch.Ended(Ending::ByViewer, Start + 14s);
    EXPECT_EQ(again->Url, "file:///m/pipe.htm");
    EXPECT_EQ(again->Trouble, PageTrouble::Unresponsive);

    PageProcessWatchdog greedy;
    greedy.Shown("file:///m/blobs.htm", Start);
    EXPECT_EQ(greedy.NetworkAt(Start + 1s, 2s, 900 * MB), Action::None);
    EXPECT_FALSE(greedy.NetworkWantsMemory(2s));
    EXPECT_TRUE(greedy.NetworkWantsMemory(2s + PageProcessWatchdog::GrowthCpu));
    EXPECT_EQ(greedy.NetworkAt(Start + 1250ms, 3s, PageProcessWatchdog::MemoryLimit + 1),
              Action::End);
    const std::optional<PageProcessWatchdog::Recovery> ended =
        greedy.Ended(Ending::ByViewer, Start + 2s);
    EXPECT_EQ(ended->Url, "file:///m/blobs.htm");
    EXPECT_EQ(ended->Trouble, PageTrouble::TooMuchMemory);
}

// Memory grows only as the process runs: it is read again once the process has used GrowthCpu.
TEST(PageProcessWatchdog, MemoryIsReadOnceTheProcessHasRunSinceTheLastRead) {
    using std::chrono::nanoseconds;
    PageProcessWatchdog watch;
    watch.Shown("file:///m/EN001.htm", Start);
    EXPECT_TRUE(watch.WantsMemory(nanoseconds(100ms)));
    watch.At(Start + 250ms, nanoseconds(100ms), 50 * MB);
    EXPECT_FALSE(watch.WantsMemory(nanoseconds(100ms) + PageProcessWatchdog::GrowthCpu / 2));
    EXPECT_TRUE(watch.WantsMemory(nanoseconds(100ms) + PageProcessWatchdog::GrowthCpu));
    // A look without the memory keeps the mark of the last read.
    watch.At(Start + 500ms, nanoseconds(100ms) + PageProcessWatchdog::GrowthCpu / 2);
    EXPECT_TRUE(watch.WantsMemory(nanoseconds(100ms) + PageProcessWatchdog::GrowthCpu));
    // A new process's memory is read at once.
    watch.ProcessStarted();
    EXPECT_TRUE(watch.WantsMemory(nanoseconds(20ms)));
    watch.At(Start + 750ms, nanoseconds(20ms), 30 * MB);
    EXPECT_FALSE(watch.WantsMemory(nanoseconds(20ms) + PageProcessWatchdog::GrowthCpu / 2));
    // Without the CPU time, and in a new process, it is read at each look.
    EXPECT_TRUE(watch.WantsMemory(std::nullopt));
    watch.Ended(Ending::Crashed, Start + 30s);
    EXPECT_TRUE(watch.WantsMemory(nanoseconds(100ms)));
}

} // namespace
