// engine/core Event: an event hook, an ordered list of callbacks bound by scene data
// and invoked in the order they were added.
#pragma once
#include <functional>
#include <vector>

namespace engine {

template <class... Args>
class Event {
public:
    using Fn = std::function<void(Args...)>;
    void AddListener(Fn fn) { listeners_.push_back(std::move(fn)); }
    void RemoveAllListeners() { listeners_.clear(); }
    size_t Count() const { return listeners_.size(); }
    // Listeners added while invoking run from the next Invoke on.
    void Invoke(Args... args) const {
        size_t n = listeners_.size();
        for (size_t i = 0; i < n && i < listeners_.size(); ++i) listeners_[i](args...);
    }

private:
    std::vector<Fn> listeners_;
};

}  // namespace engine
