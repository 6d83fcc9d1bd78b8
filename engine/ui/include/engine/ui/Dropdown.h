// engine/ui Dropdown: a choice among a list of texts. The value is the chosen option's
// place in the list, always inside the list (0 for an empty list); onValueChanged is
// raised only when it changes. A click opens the list: one item per option under a
// canvas drawn above everything, built from itemTemplate when one is given (its first
// text shows the option, its first toggle, if any, the current choice); a click on an
// item chooses it, a touch anywhere else closes the list. A dropdown given neither a
// caption text nor a caption image builds a caption (the chosen option, left) and a
// triangle (right) on its first frame, so it always shows its choice.
#pragma once
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace engine {

struct DropdownOption {
    std::string text;
    Sprite image;
};

class Dropdown : public Selectable {
public:
    std::vector<DropdownOption> options;
    Event<int> onValueChanged;
    Ref<Text> captionText;    // shows the chosen option's text
    Ref<Image> captionImage;  // and its picture
    Template itemTemplate;
    float itemHeight = 0;  // interface units; 0: the dropdown's own height

    int value() const { return Fit(value_); }
    void SetValue(int v);
    void SetValueWithoutNotify(int v);
    // Writes the chosen option into the caption (after the options changed, say).
    void RefreshShownValue();
    void AddOptions(const std::vector<std::string>& texts);
    void ClearOptions();

    void Show();
    void Hide();
    bool expanded() const { return static_cast<bool>(list_); }
    Object* list() const { return list_.get(); }
    // From an item of the open list.
    void SelectItem(int index);

    void OnEnable() override;
    void OnStart() override;
    void OnDisable() override;
    void OnPointerClick(Vec2) override;

private:
    int Fit(int v) const;
    int value_ = 0;
    Ref<Object> list_;
};

// The clickable part of an item of an open dropdown list.
class DropdownItem : public Selectable {
public:
    Ref<Dropdown> dropdown;
    int index = 0;
    void OnPointerClick(Vec2) override;
};

}  // namespace engine
