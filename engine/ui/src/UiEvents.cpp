/*
 * Turns finger touches into pointer calls on controls. A press recorded when a finger lands ties
 * it to the control under it, so later drags and the release go to that control wherever the
 * finger moves. Open dropdowns are listed too, so that a touch outside them can close them.
 */
#include "engine/ui/UiEvents.h"

#include <algorithm>

#include "engine/input/Input.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/UiLayout.h"

namespace engine {
namespace {

bool Within(const Object* o, const Object& root) {
    for (const Transform* t = o ? &o->transform() : nullptr; t; t = t->parent())
        if (&t->gameObject() == &root) return true;
    return false;
}

template <class Fn>
void Call(Selectable& s, const char* moment, Fn&& fn) {
    Scene::Guarded(s, moment, std::forward<Fn>(fn));
}

}  // namespace

UiEvents::Press* UiEvents::Find(int fingerId) {
    for (auto& p : presses_)
        if (p.fingerId == fingerId) return &p;
    return nullptr;
}

bool UiEvents::IsTouchOverUi(int fingerId) const {
    for (const auto& p : presses_)
        if (p.fingerId == fingerId) return p.overUi;
    return false;
}

void UiEvents::Opened(Dropdown& d) { open_.push_back(Ref<Dropdown>(&d)); }

void UiEvents::OnPhysicsStep(Scene& scene, float) {
    std::erase_if(open_, [](const Ref<Dropdown>& d) { return !d || !d->expanded(); });
    const auto& touches = Input::touches();
    // Fingers the input forgot (a reset) leave no press behind.
    std::erase_if(presses_, [&](const Press& p) {
        return std::none_of(touches.begin(), touches.end(), [&](const Touch& t) { return t.fingerId == p.fingerId; });
    });

    for (const Touch& t : touches) {
        switch (t.phase) {
            case TouchPhase::Began: {
                UiHit hit = UiLayout::Raycast(scene, t.position);
                // A touch outside an open list closes it and goes no further.
                bool closedList = false;
                // An index stays usable if Hide leads to a call of Opened, which appends to open_;
                // an iterator might not.
                for (size_t i = 0; i < open_.size(); ++i) {
                    Dropdown* d = open_[i].get();
                    // A touch that hit nothing has a null object, which lies within no list, so it
                    // closes them as well.
                    if (!d || !d->expanded() || Within(hit.object, d->gameObject())) continue;
                    d->Hide();
                    closedList = true;
                }
                // A finger id can come back while its old press is still stored, and Find would
                // then return the stale one.
                std::erase_if(presses_, [&](const Press& p) { return p.fingerId == t.fingerId; });
                Selectable* target = closedList ? nullptr : hit.selectable;
                // Recorded even without a target, so IsTouchOverUi can answer for this finger. A
                // touch that closed a list counts as over the interface although it may have hit
                // nothing.
                presses_.push_back({t.fingerId, Ref<Selectable>(target), hit.object != nullptr || closedList});
                if (target && target->IsInteractable())
                    Call(*target, "OnPointerDown", [&] { target->OnPointerDown(t.position); });
                break;
            }
            case TouchPhase::Moved: {
                Press* p = Find(t.fingerId);
                Selectable* target = p ? p->target.get() : nullptr;
                if (target && target->IsInteractable())
                    Call(*target, "OnPointerDrag", [&] { target->OnPointerDrag(t.position); });
                break;
            }
            case TouchPhase::Stationary: break;
            case TouchPhase::Ended:
            case TouchPhase::Canceled: {
                Press* p = Find(t.fingerId);
                Selectable* target = p ? p->target.get() : nullptr;
                if (target) {
                    // Decided before OnPointerUp runs, as that call may move or hide things. A
                    // click needs the finger to lift over the control it landed on; a cancelled
                    // touch gives none.
                    bool click = t.phase == TouchPhase::Ended && target->IsInteractable() &&
                                 UiLayout::Raycast(scene, t.position).selectable == target;
                    // Sent without asking IsInteractable, so a control switched off during a press
                    // still hears it end.
                    Call(*target, "OnPointerUp", [&] { target->OnPointerUp(t.position); });
                    if (click && target->IsInteractable())
                        Call(*target, "a click", [&] { target->OnPointerClick(t.position); });
                }
                // The press stays readable (IsTouchOverUi) until the finger is gone.
                break;
            }
        }
    }
}

}  // namespace engine
