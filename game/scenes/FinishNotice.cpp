#include "game/scenes/FinishNotice.h"

#include "engine/core/Scene.h"
#include "engine/ui/Ui.h"
#include "game/core/GameVariables.h"
#include "game/menus/FinishSongSmallPanel.h"

using engine::Object;
using engine::Vec2;

namespace {

Object& Element(engine::Scene& s, const char* name, engine::Transform& parent, Vec2 anchor, Vec2 position, Vec2 size) {
    Object& o = s.CreateObject(name, &parent);
    auto& r = o.AddComponent<engine::UiRect>();
    r.Anchor(anchor, size);
    r.SetAnchoredPosition(position);
    return o;
}

}  // namespace

FinishSongSmallPanel& BuildFinishNotice(engine::Scene& s, engine::Transform& parent) {
    // The component's object covers nothing; its first child is the visible panel.
    Object& root = Element(s, "Finish notice", parent, {0.5f, 1}, {0, -110}, {1100, 160});
    auto& notice = root.AddComponent<FinishSongSmallPanel>();
    Object& panel = s.CreateObject("Finish notice panel", &root.transform());
    panel.AddComponent<engine::UiRect>().Stretch();
    panel.AddComponent<engine::Image>().color = {0.2f, 0.12f, 0.38f, 0.96f};

    Object& picture = Element(s, "Finish notice picture", panel.transform(), {0, 0.5f}, {90, 0}, {130, 130});
    auto& image = picture.AddComponent<engine::Image>();
    image.preserveAspect = true;
    image.raycastTarget = false;
    notice.imgArtist = &image;

    Object& sentence = Element(s, "Finish notice text", panel.transform(), {0, 0.5f}, {535, 0}, {720, 140});
    auto& text = sentence.AddComponent<engine::Text>();
    text.fontSize = 40;
    text.color = {1.0f, 0.92f, 0.6f, 1};
    text.alignment = engine::Text::Alignment::MiddleLeft;
    notice.txtYouFinished = &text;

    Object& close = Element(s, "Finish notice close", panel.transform(), {1, 0.5f}, {-80, 0}, {110, 110});
    close.AddComponent<engine::Image>().color = {1, 1, 1, 0.15f};
    auto& button = close.AddComponent<engine::Button>();
    Object& mark = s.CreateObject("Finish notice close text", &close.transform());
    mark.AddComponent<engine::UiRect>().Stretch();
    auto& ok = mark.AddComponent<engine::Text>();
    ok.text = "OK";
    ok.fontSize = 40;
    button.onClick.AddListener([p = engine::Ref<Object>(&panel)] {
        if (p) p->SetActive(false);
    });
    // Out of sight until the menu's first frame finds a notice to show: the first
    // picture of the menu is drawn before that frame.
    panel.SetActive(false);
    return notice;
}
