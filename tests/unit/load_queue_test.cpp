#include "view/load_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for the engine: records each load, and what reaches it once its window is destroyed.
struct StandInView {
    std::vector<std::string>& Loads;
    bool Destroyed = false;

    void LoadURL(const std::string& url) {
        Loads.push_back(Destroyed ? "after close: " + url : url);
    }
};

enum class Step {
    EngineMade, // the engine exists, once the window is first drawn
    Show,       // a page display: a load of Url
    Navigated,  // the engine reports Url committed
    Failed,     // the engine reports Url failed
    LimitPasses,
    Idle,  // the loop runs the calls posted to the window
    Close, // the window, and the engine with it, is destroyed
};

// The window as the view lives in it: calls posted to it (CallAfter) are dropped with it, as the
// toolkit drops a destroyed window's pending calls; the engine's reports reach the queue while the
// engine exists; the limit's timer fires once when started, as the owner's one-shot timer does.
class Window {
  public:
    Window() : Queue([this](bool start) { TimerRunning = start; }) {}

    void Do(Step step, const std::string& url) {
        switch (step) {
        case Step::EngineMade:
            Queue.Attach(View);
            break;
        case Step::Show:
            if (Open) {
                Queue.Load(url, [url](StandInView& view) { view.LoadURL(url); });
            }
            break;
        case Step::Navigated:
        case Step::Failed:
            // The engine may still report while it is torn down.
            if (Queue.Settled(url) && Open) {
                Posted.push_back([this] { Queue.RunWaiting(); });
            }
            break;
        case Step::LimitPasses:
            if (TimerRunning) {
                TimerRunning = false;
                Queue.LimitPassed();
            }
            break;
        case Step::Idle:
            while (!Posted.empty()) {
                const auto call = std::move(Posted.front());
                Posted.pop_front();
                call();
            }
            break;
        case Step::Close:
            Queue.Detach();
            Open = false;
            Posted.clear();
            View.Destroyed = true;
            break;
        }
    }

    std::vector<std::string> Loads;
    bool TimerRunning = false;

  private:
    StandInView View{Loads};
    LoadQueue<StandInView> Queue;
    std::deque<std::function<void()>> Posted;
    bool Open = true;
};

struct Ordering {
    const char* Name;
    std::vector<std::pair<Step, std::string>> Steps;
    std::vector<std::string> Loads;
};

TEST(LoadQueueTest, NothingRunsOnTheViewOnceItsWindowIsClosed) {
    using enum Step;
    const Ordering orderings[] = {
        {"finished before close",
         {{EngineMade, ""},
          {Show, "a"},
          {Navigated, "a"},
          {Idle, ""},
          {Close, ""},
          {LimitPasses, ""},
          {Idle, ""}},
         {"a"}},
        {"still loading at close",
         {{EngineMade, ""}, {Show, "a"}, {Close, ""}, {LimitPasses, ""}, {Idle, ""}},
         {"a"}},
        {"a show queued behind a load still starting at close",
         {{EngineMade, ""}, {Show, "a"}, {Show, "b"}, {Close, ""}, {LimitPasses, ""}, {Idle, ""}},
         {"a"}},
        {"a show queued, the load finished as the engine is torn down",
         {{EngineMade, ""},
          {Show, "a"},
          {Show, "b"},
          {Close, ""},
          {Navigated, "a"},
          {Idle, ""},
          {LimitPasses, ""}},
         {"a"}},
        {"a show queued, the load finished before close, its turn not come",
         {{EngineMade, ""},
          {Show, "a"},
          {Show, "b"},
          {Navigated, "a"},
          {Close, ""},
          {Idle, ""},
          {LimitPasses, ""}},
         {"a"}},
        {"two shows queued, the first one's turn come before close",
         {{EngineMade, ""},
          {Show, "a"},
          {Show, "b"},
          {Show, "c"},
          {Navigated, "a#top"},
          {Idle, ""},
          {Close, ""},
          {LimitPasses, ""},
          {Idle, ""}},
         {"a", "b"}},
        {"an error, then a show queued at close",
         {{EngineMade, ""},
          {Show, "a"},
          {Show, "b"},
          {Failed, "a"},
          {Idle, ""},
          {Show, "c"},
          {Close, ""},
          {LimitPasses, ""},
          {Idle, ""}},
         {"a", "b"}},
        {"the page before's late error does not let a show through",
         {{EngineMade, ""},
          {Show, "a"},
          {Navigated, "a"},
          {Idle, ""},
          {Show, "b"},
          {Show, "c"},
          {Failed, "a"},
          {Idle, ""},
          {Close, ""},
          {LimitPasses, ""},
          {Idle, ""}},
         {"a", "b"}},
        {"the limit passed before close",
         {{EngineMade, ""},
          {Show, "a"},
          {Show, "b"},
          {LimitPasses, ""},
          {Close, ""},
          {LimitPasses, ""},
          {Idle, ""}},
         {"a", "b"}},
        {"closed before the engine was made",
         {{Show, "a"}, {Show, "b"}, {Close, ""}, {LimitPasses, ""}, {Idle, ""}},
         {}},
    };
    for (const Ordering& ordering : orderings) {
        SCOPED_TRACE(ordering.Name);
        Window window;
        for (const auto& [step, url] : ordering.Steps) {
            window.Do(step, url);
        }
        EXPECT_EQ(window.Loads, ordering.Loads);
        EXPECT_FALSE(window.TimerRunning) << "the limit's timer outlives the window";
    }
}

} // namespace
