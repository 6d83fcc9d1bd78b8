/*
 * Passes control between nested coroutines and records what each pause waits for. Scene resumes
 * entry->leaf, the innermost coroutine: awaiting a child makes the child the leaf, and a finished
 * child hands that place back to its parent through continuation.
 */
#include "engine/core/Routine.h"

#include "engine/core/Scene.h"
#include "engine/core/Time.h"

namespace engine {

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    promise_type& p = h.promise();
    if (p.continuation) {
        if (p.entry) p.entry->leaf = p.continuation;
        return p.continuation;
    }
    // With no parent waiting, control goes back to whoever called resume, which is
    // Scene::ResumeEntry.
    return std::noop_coroutine();
}

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
    promise_type& child = handle_.promise();
    child.entry = parent.promise().entry;
    child.continuation = parent;
    if (child.entry) child.entry->leaf = handle_;
    return handle_;
}

void Routine::await_resume() {
    // An exception that ended the child is thrown again inside the parent, at its co_await.
    if (handle_ && handle_.promise().exception) std::rethrow_exception(handle_.promise().exception);
}

namespace routine_detail {
void SetWait(Routine::Handle h, RoutineWait wait) {
    // The frame stamp is what keeps a wait from ending in the frame it began.
    wait.frame = Time::frameCount;
    if (RoutineEntry* e = h.promise().entry) e->wait = std::move(wait);
}
}  // namespace routine_detail

using routine_detail::SetWait;
using Kind = RoutineWait::Kind;

void NextFrame::await_suspend(Routine::Handle h) { SetWait(h, {Kind::NextFrame, 0, 0, {}}); }
void WaitSeconds::await_suspend(Routine::Handle h) { SetWait(h, {Kind::ScaledUntil, 0, Time::time + seconds, {}}); }
void WaitRealSeconds::await_suspend(Routine::Handle h) {
    SetWait(h, {Kind::RealUntil, 0, Time::realtimeSinceStartup + seconds, {}});
}
void WaitUntil::await_suspend(Routine::Handle h) { SetWait(h, {Kind::Condition, 0, 0, condition}); }
void WaitWhile::await_suspend(Routine::Handle h) {
    auto c = condition;
    SetWait(h, {Kind::Condition, 0, 0, [c] { return !c(); }});
}

}  // namespace engine
