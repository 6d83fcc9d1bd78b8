#include "engine/ui/Focus.h"

#include <algorithm>
#include <cmath>

#include "engine/input/Input.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/StackLayout.h"
#include "engine/ui/TextField.h"
#include "engine/ui/UiLayout.h"

namespace engine {
namespace {

// A move prefers what lies straight ahead: a control off to the side counts this many
// times its sideways distance, so the next entry of a column beats a control across the
// screen that happens to be a little closer.
constexpr float kSidewaysWeight = 2.0f;
// A focused slider moves by this share of its range per key press.
constexpr float kSliderStep = 0.05f;

bool Under(const Object& o, const Object& root) {
    for (const Transform* t = &o.transform(); t; t = t->parent())
        if (&t->gameObject() == &root) return true;
    return false;
}

void CollectUnder(const Object& o, const FocusGroup& group, std::vector<Selectable*>& out) {
    if (!o.activeInHierarchy()) return;
    if (&o != &group.gameObject() && o.GetComponent<FocusGroup>()) return;  // a group of its own
    for (Selectable* s : o.GetComponents<Selectable>())
        if (s->IsInteractable()) out.push_back(s);
    // A dropdown's children are its caption and, while open, its list: the list's
    // items are walked only while the focus is in it.
    if (o.GetComponent<Dropdown>()) return;
    for (const Transform* child : o.transform().children()) CollectUnder(child->gameObject(), group, out);
}

Vec2 CenterOf(const Selectable& s) { return UiLayout::Place(s.gameObject()).rect.center(); }

// The dropdown whose open list holds `s`, if any.
Dropdown* ListOwner(const Selectable* s) {
    if (!s) return nullptr;
    const Transform* parent = s->transform().parent();
    Dropdown* d = parent ? parent->gameObject().GetComponentInParent<Dropdown>() : nullptr;
    return d && d->expanded() && d->list() && Under(s->gameObject(), *d->list()) ? d : nullptr;
}

}  // namespace

void FocusGroup::Collect(std::vector<Selectable*>& out) const { CollectUnder(gameObject(), *this, out); }

Selectable* FocusGroup::First() const {
    if (Selectable* s = firstSelected.get(); s && s->IsInteractable()) return s;
    std::vector<Selectable*> all;
    Collect(all);
    return all.empty() ? nullptr : all.front();
}

void FocusGroup::OnEnable() { UiFocus::Of(scene()).Opened(*this); }
void FocusGroup::OnDisable() { UiFocus::Of(scene()).Closed(*this); }

void UiFocus::Opened(FocusGroup& g) { groups_.push_back({Ref<FocusGroup>(&g), focused_}); }

void UiFocus::Closed(FocusGroup& g) {
    auto it = std::find_if(groups_.begin(), groups_.end(), [&](const Entry& e) { return e.group.get() == &g; });
    if (it == groups_.end()) return;
    Ref<Selectable> before = it->before;
    groups_.erase(it);
    Selectable* now = focused_.get();
    if (now && !Under(now->gameObject(), g.gameObject())) return;
    // The focus was inside the group that went: back to where it was before it opened,
    // else to the first control of the latest panel that takes the focus.
    Selectable* back = before.get();
    if (!back || !back->IsInteractable()) {
        back = nullptr;
        for (auto e = groups_.rbegin(); e != groups_.rend() && !back; ++e)
            if (FocusGroup* other = e->group.get(); other && other->isActiveAndEnabled() && other->takesFocus)
                back = other->First();
    }
    SetFocus(back);
}

void UiFocus::Candidates(std::vector<Selectable*>& out) {
    out.clear();
    if (Dropdown* d = ListOwner(focused_.get())) {
        for (const Transform* item : d->list()->transform().children())
            if (Selectable* s = item->gameObject().GetComponentInChildren<Selectable>(); s && s->IsInteractable())
                out.push_back(s);
        return;
    }
    for (auto e = groups_.rbegin(); e != groups_.rend(); ++e)
        if (FocusGroup* g = e->group.get(); g && g->isActiveAndEnabled() && g->modal) {
            g->Collect(out);
            return;
        }
    for (const Entry& e : groups_)
        if (FocusGroup* g = e.group.get(); g && g->isActiveAndEnabled()) g->Collect(out);
}

Selectable* UiFocus::Best(Direction d, const std::vector<Selectable*>& from) const {
    const Selectable* now = focused_.get();
    const Vec2 origin = CenterOf(*now);
    const Vec2 dir = d == Direction::Up     ? Vec2{0, 1}
                     : d == Direction::Down ? Vec2{0, -1}
                     : d == Direction::Left ? Vec2{-1, 0}
                                            : Vec2{1, 0};
    Selectable* best = nullptr;
    float bestScore = 0;
    for (Selectable* s : from) {
        if (s == now) continue;
        const Vec2 v = CenterOf(*s) - origin;
        const float ahead = v.x * dir.x + v.y * dir.y;
        if (ahead < 1) continue;  // beside or behind
        const float sideways = std::fabs(v.x * dir.y - v.y * dir.x);
        const float score = ahead + kSidewaysWeight * sideways;
        if (!best || score < bestScore) {
            best = s;
            bestScore = score;
        }
    }
    return best;
}

void UiFocus::SetFocus(Selectable* s) {
    focused_ = Ref<Selectable>(s);
    if (s)
        for (const Transform* t = s->transform().parent(); t; t = t->parent())
            if (auto* list = t->gameObject().GetComponent<ScrollList>()) list->Reveal(s->gameObject());
    ShowFrame();
}

bool UiFocus::Move(Direction d) {
    Candidates(scratch_);
    Selectable* now = focused_.get();
    if (!now || std::find(scratch_.begin(), scratch_.end(), now) == scratch_.end()) {
        if (scratch_.empty()) return false;
        SetFocus(scratch_.front());
        return true;
    }
    Selectable* next = Best(d, scratch_);
    if (next) SetFocus(next);
    return next != nullptr;
}

void UiFocus::FocusOpenList() {
    auto* d = dynamic_cast<Dropdown*>(focused_.get());
    if (!d || !d->expanded() || !d->list()) return;
    const auto& items = d->list()->transform().children();
    const size_t at = static_cast<size_t>(d->value());
    if (at < items.size())
        if (Selectable* s = items[at]->gameObject().GetComponentInChildren<Selectable>()) SetFocus(s);
}

void UiFocus::Activate() {
    Selectable* s = focused_.get();
    if (!s || !s->IsInteractable()) {
        Move(Direction::Down);  // nothing focused yet: the first control takes the focus
        return;
    }
    Ref<Selectable> keep(s);
    Dropdown* owner = ListOwner(s);
    Scene::Guarded(*s, "a click", [&] { s->OnPointerClick(CenterOf(*s)); });
    if (owner)
        SetFocus(owner);  // an entry was chosen: the list closes
    else if (keep)
        FocusOpenList();
}

bool UiFocus::Back() {
    Dropdown* d = ListOwner(focused_.get());
    if (!d) d = dynamic_cast<Dropdown*>(focused_.get());
    if (!d || !d->expanded()) return false;
    d->Hide();
    SetFocus(d);
    return true;
}

void UiFocus::ShowFrame() {
    Selectable* s = focused_.get();
    Object* frame = frame_.get();
    if (!s) {
        if (frame) frame->SetActive(false);
        return;
    }
    if (!frame) {
        Scene& scene = s->scene();
        frame = &scene.CreateObject("Focus frame", &s->transform());
        auto& r = frame->AddComponent<UiRect>();
        r.Stretch();
        // Just outside the control, so its own face and text stay as they are.
        r.sizeDelta = {frameThickness * 2, frameThickness * 2};
        const struct {
            Vec2 min, max, size;
        } edges[4] = {{{0, 1}, {1, 1}, {0, frameThickness}},
                      {{0, 0}, {1, 0}, {0, frameThickness}},
                      {{0, 0}, {0, 1}, {frameThickness, 0}},
                      {{1, 0}, {1, 1}, {frameThickness, 0}}};
        for (const auto& e : edges) {
            Object& bar = scene.CreateObject("Focus edge", &frame->transform());
            auto& br = bar.AddComponent<UiRect>();
            br.anchorMin = e.min;
            br.anchorMax = e.max;
            br.pivot = {e.min.x == e.max.x ? e.min.x : 0.5f, e.min.y == e.max.y ? e.min.y : 0.5f};
            br.sizeDelta = e.size;
            auto& img = bar.AddComponent<Image>();
            img.color = frameColor;
            img.raycastTarget = false;
        }
        frame_ = Ref<Object>(frame);
    }
    if (frame->transform().parent() != &s->transform()) frame->transform().SetParent(&s->transform(), false);
    frame->transform().SetAsLastSibling();
    frame->SetActive(s->IsInteractable());
}

bool UiFocus::BackPressed() {
    return Input::GetKeyDown(Key::Back) || Input::GetGamepadButtonDown(GamepadButton::Select) ||
           Input::GetGamepadButtonDown(GamepadButton::East);
}

bool UiFocus::ActivatePressed() {
    return Input::GetKeyDown(Key::Enter) || Input::GetKeyDown(Key::Space) ||
           Input::GetGamepadButtonDown(GamepadButton::South);
}

void UiFocus::OnPhysicsStep(Scene& scene, float) {
    backTaken_ = false;
    std::erase_if(groups_, [](const Entry& e) { return !e.group; });
    // Groups opened since the last frame take the focus once they hold a control (the
    // flags are read here, after the builder or the caller has set them).
    for (Entry& e : groups_) {
        FocusGroup* g = e.group.get();
        if (e.settled || !g->isActiveAndEnabled()) continue;
        if (!g->modal && !g->takesFocus) {
            e.settled = true;
        } else if (Selectable* first = g->First()) {
            e.settled = true;
            SetFocus(first);
        }
    }
    for (const Touch& t : Input::touches()) {
        if (t.phase != TouchPhase::Began) continue;
        Selectable* hit = UiLayout::Raycast(scene, t.position).selectable;
        if (hit && (hit->gameObject().GetComponentInParent<FocusGroup>() || ListOwner(hit))) SetFocus(hit);
    }

    using GB = GamepadButton;
    auto pressed = [](Key k, GB b) { return Input::GetKeyDown(k) || Input::GetGamepadButtonDown(b); };
    if (BackPressed()) backTaken_ = Back();
    // A text field takes Space and Enter as typing and confirming; Tab walks on to the
    // next control, as in any form.
    const bool typing = dynamic_cast<TextField*>(focused_.get()) != nullptr;
    if (typing) {
        if (Input::GetKeyDown(Key::Tab)) Move(Direction::Down);
        if (Input::GetGamepadButtonDown(GB::South)) Activate();
    } else if (ActivatePressed()) {
        Activate();
    }
    auto* slider = dynamic_cast<Slider*>(focused_.get());
    const bool left = pressed(Key::Left, GB::DPadLeft), right = pressed(Key::Right, GB::DPadRight);
    if (slider && slider->IsInteractable() && (left || right)) {
        const float step = (slider->maxValue() - slider->minValue()) * kSliderStep;
        slider->SetValue(slider->value() + (right ? step : -step));
    } else if (left) {
        Move(Direction::Left);
    } else if (right) {
        Move(Direction::Right);
    }
    if (pressed(Key::Up, GB::DPadUp)) Move(Direction::Up);
    if (pressed(Key::Down, GB::DPadDown)) Move(Direction::Down);

    // A focused control that went out of reach (its panel closed) loses the frame.
    if (Selectable* s = focused_.get(); !s || !s->IsInteractable()) {
        if (Object* f = frame_.get()) f->SetActive(false);
    }
}

}  // namespace engine
