#include "game/scenes/FinishNotice.h"

#include "engine/core/Scene.h"
#include "engine/ui/Ui.h"
#include "game/menus/FinishSongSmallPanel.h"
#include "game/scenes/SceneKit.h"

using kit::Place;

FinishSongSmallPanel& BuildFinishNotice(engine::Scene& s, engine::Transform& parent) {
    kit::Kit k(s);
    const kit::Style& st = k.style;
    // The component's object covers nothing; its first child is the visible panel.
    engine::Object& root = k.Element(parent, "Finish notice", Place::At(kit::kTop, {0, -110}, {1100, 160}));
    auto& notice = root.AddComponent<FinishSongSmallPanel>();
    engine::Object& panel = k.Full(root.transform(), "Finish notice panel");
    k.PanelOn(panel, {0.2f, 0.12f, 0.38f, 0.96f}, true);
    engine::Transform& p = panel.transform();

    auto& image = k.Picture(p, "Finish notice picture", Place::At(kit::kLeft, {90, 0}, {130, 130}), {});
    image.preserveAspect = true;
    notice.imgArtist = &image;
    auto& text = k.Label(p, "Finish notice text", Place::At(kit::kLeft, {535, 0}, {720, 140}), "", st.bodySize,
                         {1.0f, 0.92f, 0.6f, 1});
    text.alignment = engine::Text::Alignment::MiddleLeft;
    notice.txtYouFinished = &text;
    auto close = k.Button(p, "Finish notice close", Place::At(kit::kRight, {-80, 0}, {110, 110}), "OK");
    close.control.onClick.AddListener(kit::SetActive(panel, false));
    // Out of sight until the menu's first frame finds a notice to show: the first
    // picture of the menu is drawn before that frame.
    panel.SetActive(false);
    return notice;
}
