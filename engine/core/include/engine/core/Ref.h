// engine/core Ref: weak handles to objects and components.
// A Ref reads as none once its target is removed, so nothing in the game holds a
// pointer that can dangle. Every Object and Component carries a shared lifetime
// flag; the Ref keeps the flag alive, never the target.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace engine {

struct Lifetime {
    bool alive = true;
};

// Thrown when code uses a Ref whose target is gone. The frame loop catches it per
// call-in, logs it at exception level naming the object, and goes on.
class MissingReference : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : ptr_(target), life_(target ? target->lifetime() : nullptr) {}
    Ref(T& target) : Ref(&target) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : ptr_(other.get()), life_(other.get() ? other.lifetimeToken() : nullptr) {}

    T* get() const { return (life_ && life_->alive) ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return &Checked(); }
    T& operator*() const { return Checked(); }
    void reset() {
        ptr_ = nullptr;
        life_.reset();
    }

    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const T* p) const { return get() == p; }

    const std::shared_ptr<Lifetime>& lifetimeToken() const { return life_; }

private:
    T& Checked() const {
        T* p = get();
        if (!p) throw MissingReference(std::string("reference to a removed or missing ") + TypeHint());
        return *p;
    }
    static const char* TypeHint() { return "object"; }

    T* ptr_ = nullptr;
    std::shared_ptr<Lifetime> life_;
};

}  // namespace engine
