/*
 * Keeps a chosen index within an option list, mirrors that option in a caption text and image, and
 * builds a temporary child list to pick from. A click opens or closes the list; picking an entry
 * goes through SelectItem, which closes the list and then passes the index to SetValue. The list
 * is built from the options as they stand when it opens, so later changes to them reach it only on
 * the next opening.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>

#include "ControlParts.h"
#include "engine/core/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiEvents.h"

namespace engine {
namespace {
// Above every authored canvas, so the open list is never hidden or out of reach.
constexpr int kListSortingOrder = 30000;
}  // namespace

// With three options, 7 becomes 2 and -1 becomes 0. The empty case returns early because
// std::clamp needs an upper bound no lower than 0.
int Dropdown::Fit(int v) const {
    if (options.empty()) return 0;
    return std::clamp(v, 0, static_cast<int>(options.size()) - 1);
}

void Dropdown::SetValue(int v) {
    v = Fit(v);
    // Compared before value_ is overwritten; listeners run last, once the new value is stored and
    // shown.
    bool changed = v != value();
    value_ = v;
    RefreshShownValue();
    if (changed) onValueChanged.Invoke(v);
}

void Dropdown::SetValueWithoutNotify(int v) {
    value_ = Fit(v);
    RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
    int v = value();
    const DropdownOption* shown = options.empty() ? nullptr : &options[static_cast<size_t>(v)];
    if (Text* t = captionText.get()) t->text = shown ? shown->text : std::string();
    if (Image* i = captionImage.get()) {
        i->sprite = shown ? shown->image : Sprite{};
        i->SetEnabled(shown && !shown->image.empty());
    }
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (const auto& t : texts) options.push_back({t, {}});
    RefreshShownValue();
}

void Dropdown::ClearOptions() {
    options.clear();
    value_ = 0;
    RefreshShownValue();
}

void Dropdown::Show() {
    if (expanded() || !isActiveAndEnabled() || options.empty()) return;
    Scene& s = scene();
    float h = itemHeight > 0 ? itemHeight : 0;
    if (h <= 0)
        if (UiRect* r = rect()) h = r->size().y;
    // Written as a negation so that a NaN height also falls back to 40.
    if (!(h > 0)) h = 40;
    int n = static_cast<int>(options.size());

    Object& list = s.CreateObject("Dropdown List", &transform());
    auto& lr = list.AddComponent<UiRect>();
    // Both anchors lie on the control's bottom edge and the pivot is the list's top, so the list
    // hangs below at the control's width. Three items of height 40 make it 120 tall.
    lr.anchorMin = {0, 0};
    lr.anchorMax = {1, 0};
    lr.pivot = {0.5f, 1};
    lr.sizeDelta = {0, h * float(n)};
    lr.SetAnchoredPosition({0, 0});
    auto& canvas = list.AddComponent<Canvas>();
    canvas.overrideSorting = true;
    canvas.sortingOrder = kListSortingOrder;
    list.AddComponent<Image>();

    // Listeners and items hold this reference instead of a bare pointer, and check it before each
    // use.
    Ref<Dropdown> self(this);
    for (int i = 0; i < n; ++i) {
        const std::string& label = options[static_cast<size_t>(i)].text;
        Object* item = itemTemplate ? s.Instantiate(itemTemplate, &list.transform(), gameObject().name) : nullptr;
        if (!item) {
            item = &s.CreateObject("Item " + std::to_string(i) + ": " + label, &list.transform());
            item->AddComponent<Image>();
            Object& l = s.CreateObject("Item Label", &item->transform());
            l.AddComponent<UiRect>().Stretch();
            auto& text = l.AddComponent<Text>();
            text.color = Color::Black();
        }
        UiRect* ir = item->GetComponent<UiRect>();
        if (!ir) ir = &item->AddComponent<UiRect>();
        ir->anchorMin = {0, 1};
        ir->anchorMax = {1, 1};
        ir->pivot = {0.5f, 1};
        ir->sizeDelta = {0, h};
        // Offsets run down from the list's top: with h = 40, item 2 spans -80 to -120.
        ir->SetAnchoredPosition({0, -h * float(i)});
        if (Text* t = item->GetComponentInChildren<Text>(true)) t->text = label;
        if (Toggle* tg = item->GetComponentInChildren<Toggle>(true)) {
            // Set silently and before the listener is added, so marking the current entry does not
            // select it. The listener ignores the new state: clicking the entry already on also
            // selects it and closes the list.
            tg->SetIsOnWithoutNotify(i == value());
            tg->onValueChanged.AddListener([self, i](bool) {
                if (Dropdown* d = self.get()) d->SelectItem(i);
            });
        } else {
            auto& di = item->AddComponent<DropdownItem>();
            di.dropdown = self;
            di.index = i;
        }
    }
    list_ = Ref<Object>(&list);
    s.System<UiEvents>().Opened(*this);
}

void Dropdown::Hide() {
    if (Object* l = list_.get()) scene().Destroy(l);
    list_.reset();
}

void Dropdown::SelectItem(int index) {
    // The list goes first, so onValueChanged listeners run after Hide.
    Hide();
    SetValue(index);
}

void Dropdown::OnEnable() {
    Selectable::OnEnable();
    RefreshShownValue();
}

void Dropdown::OnStart() {
    if (!captionText && !captionImage) {
        namespace parts = control_parts;
        const float h = parts::HeightOf(gameObject());
        // The caption keeps a third of the height clear on the left and the triangle's
        // square on the right; both are half the height tall.
        UiRect& caption = parts::AddPart(gameObject(), "Label", {0, 0}, {1, 1}, {-h * 1.33f, 0}, {0, 0.5f});
        // For a control 300 wide and 60 high, the caption runs from 19.8 to 240, where the arrow's
        // square begins.
        caption.SetAnchoredPosition({h * 0.33f, 0});
        auto& text = caption.gameObject().AddComponent<Text>();
        text.fontSize = h * 0.5f;
        text.alignment = Text::Alignment::MiddleLeft;
        captionText = Ref<Text>(&text);
        UiRect& arrow = parts::AddPart(gameObject(), "Arrow", {1, 0.5f}, {1, 0.5f}, {h, h}, {1, 0.5f});
        auto& triangle = arrow.gameObject().AddComponent<Text>();
        triangle.text = "\xE2\x96\xBC";  // U+25BC, in UTF-8
        triangle.fontSize = h * 0.4f;
    }
    RefreshShownValue();
}

void Dropdown::OnDisable() { Hide(); }

void Dropdown::OnPointerClick(Vec2) {
    if (!IsInteractable()) return;
    if (expanded())
        Hide();
    else
        Show();
}

void DropdownItem::OnPointerClick(Vec2) {
    // A click that arrives once the list has closed selects nothing.
    if (Dropdown* d = dropdown.get(); d && d->expanded()) d->SelectItem(index);
}

}  // namespace engine
