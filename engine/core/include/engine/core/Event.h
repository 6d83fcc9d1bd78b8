// engine/core Event: an event hook, an ordered list of callbacks bound by scene data
// and invoked in the order they were added. AddListener hands back a handle that
// removes that one listener again (a long-lived object keeps no listeners of screens
// that are gone); RemoveAllListeners clears them all.
// Depends on the standard library only.
#pragma once
#include <algorithm>
#include <deque>
#include <functional>

namespace engine {

// Names one listener of one event; a default handle names none.
struct ListenerHandle {
    unsigned id = 0;
    explicit operator bool() const { return id != 0; }
};

template <class... Args>
class Event {
public:
    using Fn = std::function<void(Args...)>;
    ListenerHandle AddListener(Fn fn) {
        listeners_.push_back({++lastId_, std::move(fn)});
        return {lastId_};
    }
    // Removes the listener `handle` names; false when it is not (or no longer) here.
    // Safe from inside a listener: a listener removed during Invoke is not called.
    bool RemoveListener(ListenerHandle handle) {
        auto it = std::find_if(listeners_.begin(), listeners_.end(),
                               [&](const Slot& s) { return handle.id != 0 && s.id == handle.id; });
        if (it == listeners_.end()) return false;
        if (invoking_ > 0) {
            it->id = 0;  // kept alive (it may be the one running) and swept after the Invoke
        } else {
            listeners_.erase(it);
        }
        return true;
    }
    void RemoveAllListeners() {
        if (invoking_ > 0) {
            for (Slot& s : listeners_) s.id = 0;
        } else {
            listeners_.clear();
        }
    }
    size_t Count() const {
        return static_cast<size_t>(
            std::count_if(listeners_.begin(), listeners_.end(), [](const Slot& s) { return s.id != 0; }));
    }
    // Listeners added while invoking run from the next Invoke on.
    void Invoke(Args... args) const {
        struct Sweep {
            const Event& e;
            ~Sweep() {
                if (--e.invoking_ == 0) std::erase_if(e.listeners_, [](const Slot& s) { return s.id == 0; });
            }
        } sweep{*this};
        ++invoking_;
        const size_t n = listeners_.size();
        for (size_t i = 0; i < n && i < listeners_.size(); ++i)
            if (listeners_[i].id != 0 && listeners_[i].fn) listeners_[i].fn(args...);
    }

private:
    struct Slot {
        unsigned id = 0;  // 0: removed during an Invoke, not called again
        Fn fn;
    };
    // A deque: a listener that adds listeners does not move the one being called.
    mutable std::deque<Slot> listeners_;
    mutable int invoking_ = 0;
    unsigned lastId_ = 0;
};

}  // namespace engine
