#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

// What is asked of the browser view before its engine exists, or while a load starts, carried out
// on it in the order asked. A load that the engine is still starting is dropped by the next one
// before its request is out, so calls made while a load starts wait until it has committed or
// failed (Settled), or until its time limit has passed (LimitPassed). The limit's clock is the
// owner's: the queue starts and stops it through the function it is given. No toolkit: View is
// the engine's type, or a stand-in.
template <typename View> class LoadQueue {
  public:
    using Call = std::function<void(View&)>;

    // limit(true) starts the load's time limit, limit(false) stops it.
    explicit LoadQueue(std::function<void(bool)> limit) : Limit(std::move(limit)) {}

    // The engine exists: what waited runs on it now.
    void Attach(View& view) {
        Engine = &view;
        RunWaiting();
    }
    // The engine is being destroyed with its window: what waits is dropped, the limit stopped,
    // and nothing asked from now on runs.
    void Detach() {
        Engine = nullptr;
        Ended = true;
        Waiting.clear();
        if (Starting) {
            Starting = false;
            Limit(false);
        }
    }

    // Runs call on the engine now, or once it exists and no load is starting.
    void WhenReady(Call call) {
        if (Ended) {
            return;
        }
        Waiting.push_back(std::move(call));
        RunWaiting();
    }
    // A load of address (UTF-8), which the calls after it wait for.
    void Load(std::string address, Call load) {
        WhenReady([this, address = std::move(address), load = std::move(load)](View& view) {
            Loading = address;
            Starting = true;
            Limit(true);
            load(view);
        });
    }

    // The engine reports a load committed or failed. A report that comes after the next load was
    // asked for is the previous load's, told apart by its address, anchors aside. True when the
    // load being started has settled: the owner then calls RunWaiting once the engine's handler
    // has returned, since a handler must not start another load.
    bool Settled(std::string_view url) {
        if (!Starting || Document(url) != Document(Loading)) {
            return false;
        }
        Starting = false;
        Limit(false);
        return true;
    }
    // The load's time limit has passed.
    void LimitPassed() {
        Starting = false;
        RunWaiting();
    }
    void RunWaiting() {
        while (Engine != nullptr && !Starting && !Waiting.empty()) {
            const Call call = std::move(Waiting.front());
            Waiting.pop_front();
            call(*Engine);
        }
    }

  private:
    static std::string_view Document(std::string_view url) { return url.substr(0, url.find('#')); }

    std::function<void(bool)> Limit;
    View* Engine = nullptr;
    bool Ended = false;
    bool Starting = false;
    std::deque<Call> Waiting;
    std::string Loading;
};
