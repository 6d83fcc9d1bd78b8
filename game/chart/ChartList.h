// game/chart ChartList: a read-only list of chart values (times, layers, group
// markers) that is either the spawner's own, filled from a MIDI chart, or a song
// definition's cached list, shared rather than copied. Reads like a vector.
// Depends on the standard library only.
#pragma once
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

template <class T>
class ChartList {
public:
    std::size_t size() const { return values().size(); }
    bool empty() const { return values().empty(); }
    const T& operator[](std::size_t i) const { return values()[i]; }
    auto begin() const { return values().begin(); }
    auto end() const { return values().end(); }
    const std::vector<T>& values() const { return shared_ ? *shared_ : own_; }
    bool IsShared() const { return shared_ != nullptr; }

    // Reads `list` from now on; `owner` (the song definition) is kept alive with it.
    void Share(const std::vector<T>& list, std::shared_ptr<const void> owner) {
        shared_ = &list;
        owner_ = std::move(owner);
        own_.clear();
    }
    // Appends to the spawner's own list (a shared list is copied first: the song's
    // cached list is never written through here).
    void push_back(const T& value) {
        if (shared_) Unshare();
        own_.push_back(value);
    }
    void reserve(std::size_t n) {
        if (!shared_) own_.reserve(n);
    }
    void clear() {
        shared_ = nullptr;
        owner_.reset();
        own_.clear();
    }

private:
    void Unshare() {
        own_ = *shared_;
        shared_ = nullptr;
        owner_.reset();
    }

    std::vector<T> own_;
    const std::vector<T>* shared_ = nullptr;
    std::shared_ptr<const void> owner_;
};
