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
        const std::optional<PageProcessWatchdog::Recovery> recovery = watch.Ended(row.Why);
        ASSERT_TRUE(recovery);
        EXPECT_EQ(recovery->Url, row.Url);
        EXPECT_EQ(recovery->Trouble, row.Trouble);
        // Nothing is probed until the new process shows a page.
        EXPECT_FALSE(watch.Due());
    }
    EXPECT_FALSE(PageProcessWatchdog().Ended(Ending::Crashed));
}

// A page that ends the process each time it is shown is loaded again once, then not.
TEST(PageProcessWatchdog, APageThatEndsTheProcessAgainIsNotLoadedAgain) {
    PageProcessWatchdog watch;
    watch.Asked("file:///m/crash.htm", Start);
    watch.Shown("file:///m/crash.htm", Start);
    EXPECT_EQ(watch.Ended(Ending::Crashed)->Trouble, std::nullopt);
    watch.Shown("file:///m/crash.htm", Start + 1s);
    EXPECT_EQ(watch.Ended(Ending::Crashed)->Trouble, PageTrouble::Unresponsive);
    // Once the page lived on, a later kill brings it back again.
    watch.Shown("file:///m/crash.htm", Start + 2s);
    EXPECT_EQ(watch.At(Start + 3s), Action::Probe);
    watch.Answered(Start + 3s);
    EXPECT_EQ(watch.Ended(Ending::Crashed)->Trouble, std::nullopt);
    // A page asked while frozen that freezes the process again on its way is shown as ended.
    watch.Shown("file:///m/loop.htm", Start + 20s);
    watch.Asked("file:///m/EN016.htm", Start + 21s);
    EXPECT_EQ(watch.Ended(Ending::ByViewer)->Url, "file:///m/EN016.htm");
    const std::optional<PageProcessWatchdog::Recovery> again = watch.Ended(Ending::ByViewer);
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
    const std::optional<PageProcessWatchdog::Recovery> recovery = watch.Ended(Ending::ByViewer);
    EXPECT_EQ(recovery->Trouble, PageTrouble::TooMuchMemory);
    // The engine's own end at its limit says the same.
    watch.Shown("file:///m/greedy.htm", Start + 1s);
    EXPECT_EQ(watch.Ended(Ending::OverMemoryLimit)->Trouble, PageTrouble::TooMuchMemory);
    // An end for an unanswered probe is told apart from one for memory.
    watch.Asked("file:///m/loop.htm", Start + 2s);
    watch.Shown("file:///m/loop.htm", Start + 2s);
    EXPECT_EQ(watch.At(Start + 3s, std::nullopt, 100 * MB), Action::Probe);
    EXPECT_EQ(watch.At(Start + 8s, std::nullopt, 100 * MB), Action::End);
    EXPECT_EQ(watch.Ended(Ending::ByViewer)->Trouble, PageTrouble::Unresponsive);
}

// A window left open costs the idle page process no wake-up; a frozen script keeps a core busy
// and is probed, and ended, as before.
TEST(PageProcessWatchdog, AQuietPeriodIsProbedOnlyWhenTheProcessKeptBusy) {
    struct Row {
        const char* Name;
        std::chrono::milliseconds CpuInTheQuietPeriod;
        Action AtTheEnd;
    };
    const Row rows[] = {
        {"idle page", 30ms, Action::None},
        {"a page busy under a twentieth of the time", 400ms, Action::None},
        {"frozen script on a loaded machine", 3'250ms, Action::Probe},
        {"frozen script", 9'750ms, Action::Probe},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        PageProcessWatchdog watch;
        watch.Shown("file:///m/EN001.htm", Start);
        EXPECT_EQ(watch.At(Start + 1s, 100ms), Action::Probe);
        watch.Answered(Start + 1s);
        EXPECT_EQ(watch.At(Start + 1250ms, 200ms), Action::None);
        EXPECT_EQ(watch.At(Start + 11s, 200ms + row.CpuInTheQuietPeriod), row.AtTheEnd);
        if (row.AtTheEnd == Action::None) {
            // The next quiet period is looked at from then.
            EXPECT_EQ(watch.Due(), Start + 11s + PageProcessWatchdog::QuietProbePeriod);
        } else {
            EXPECT_EQ(watch.At(Start + 16s, 15s), Action::End);
        }
    }
    // A busy process the engine started in place of the last one is measured from its own first
    // reading, not against the last one's CPU time.
    {
        PageProcessWatchdog watch;
        watch.Shown("file:///m/EN001.htm", Start);
        EXPECT_EQ(watch.At(Start + 1s, 100ms), Action::Probe);
        watch.Answered(Start + 1s);
        EXPECT_EQ(watch.At(Start + 1250ms, 5'000ms), Action::None);
        watch.ProcessStarted();
        EXPECT_EQ(watch.At(Start + 1500ms, 10ms), Action::None);
        EXPECT_EQ(watch.At(Start + 11s, 5'100ms), Action::Probe);
    }
    // A page asked for is probed at once, however idle the process.
    PageProcessWatchdog watch;
    watch.Shown("file:///m/EN001.htm", Start);
    EXPECT_EQ(watch.At(Start + 1s, 100ms), Action::Probe);
    watch.Answered(Start + 1s);
    EXPECT_EQ(watch.At(Start + 2s, 100ms), Action::None);
    watch.Asked("file:///m/EN002.htm", Start + 3s);
    EXPECT_EQ(watch.At(Start + 3s, 100ms), Action::Probe);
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
    watch.Ended(Ending::Crashed);
    EXPECT_TRUE(watch.WantsMemory(nanoseconds(100ms)));
}

} // namespace
