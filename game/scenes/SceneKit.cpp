/*
 * Turns short builder calls into scene objects carrying engine UI components. Placed parts start
 * in Element, which creates the object and sets its rectangle; the other methods add images, texts
 * and controls to it and return references for the caller to fill in or bind. The pieces inside a
 * settings row are instead laid out by Span, as fractions of their parent. Overloads taking Words
 * build with the current language's string first, then attach a component that follows the
 * language. The kit keeps no list of what it built, only the scene and the style it reads.
 */
#include "game/scenes/SceneKit.h"

#include "game/menus/TranslateText.h"
#include "game/values/GameVariables.h"

namespace kit {

// The choice is made at each call, so a std::string made from a Words stays in the language of
// that moment. Only a text given to Translate changes later.
const char* Words::c_str() const { return GameVariables::InLanguage(english, portuguese); }

// Adds a TranslateText to the text's own object and runs it once, so the text is right before any
// language change happens. Each call adds another component, so call it once per text.
engine::Text& Translate(engine::Text& text, std::string english, std::string portuguese) {
    auto& tr = text.gameObject().AddComponent<TranslateText>();
    tr.textEnglish = std::move(english);
    tr.textPortuguse = std::move(portuguese);
    tr.Translate();
    return text;
}

namespace {
// The text shows the current language now and follows every later change.
engine::Text& Translated(engine::Text& t, Words words) { return Translate(t, words.english, words.portuguese); }
}  // namespace

// Built on the first call and kept until the program ends, so the reference a Kit holds to it
// stays valid.
const Style& Style::Game() {
    static const Style style;
    return style;
}

// Both arguments are held by reference, so the scene and a custom style must outlive the kit. The
// focus frame's colour is shared rather than per kit: the kit constructed last decides it.
Kit::Kit(engine::Scene& s, const Style& st) : scene(s), style(st) { engine::UiFocus::frameColor = st.accent; }

Transform& Kit::Canvas(const std::string& name) {
    Object& o = scene.CreateObject(name);
    o.AddComponent<engine::UiRect>().Stretch();
    // What is laid out within 1280 x 720 units of the middle stays on a 9:16 phone and
    // on a 21:9 screen alike: narrower or flatter screens scale the interface down.
    o.AddComponent<engine::Canvas>().minimumSize = {1280, 720};
    // The transform is returned because every placing call takes its parent as one.
    return o.transform();
}

// With `fill` set, the anchor, position, size and pivot of the Place are ignored. Otherwise the
// position is measured from the anchor to the pivot: anchor kTopRight, pivot {1, 1} and position
// {-20, -20} put the element's top right corner 20 units in from the parent's.
Object& Kit::Element(Transform& parent, const std::string& name, const Place& at) {
    Object& o = scene.CreateObject(name, &parent);
    auto& r = o.AddComponent<engine::UiRect>();
    if (at.fill) {
        r.Stretch();
        return o;
    }
    r.Anchor(at.anchor, at.size);
    r.pivot = at.pivot;
    r.SetAnchoredPosition(at.position);
    return o;
}

engine::Text& Kit::LabelOn(Object& o, const std::string& text, float size, Color color, engine::Text::Alignment align) {
    auto& t = o.AddComponent<engine::Text>();
    t.text = text;
    // Zero and negative sizes both fall back to the style's body size.
    t.fontSize = size > 0 ? size : style.bodySize;
    t.color = color;
    t.alignment = align;
    return t;
}

engine::Text& Kit::LabelOn(Object& o, Words text, float size, Color color, engine::Text::Alignment align) {
    // The cast to std::string picks the plain overload; passing the Words itself would make this
    // function call itself without end.
    return Translated(LabelOn(o, std::string(text), size, color, align), text);
}

engine::Text& Kit::Label(Transform& parent, const std::string& name, const Place& at, const std::string& text,
                         float size, Color color) {
    return LabelOn(Element(parent, name, at), text, size, color);
}

engine::Text& Kit::Label(Transform& parent, const std::string& name, const Place& at, Words text, float size,
                         Color color) {
    return LabelOn(Element(parent, name, at), text, size, color);
}

engine::Image& Kit::PanelOn(Object& o, Color color, bool takesTouches) {
    auto& img = o.AddComponent<engine::Image>();
    img.color = color;
    img.raycastTarget = takesTouches;
    return img;
}

engine::Image& Kit::Panel(Transform& parent, const std::string& name, const Place& at, Color color, bool takesTouches) {
    return PanelOn(Element(parent, name, at), color, takesTouches);
}

engine::Image& Kit::Picture(Transform& parent, const std::string& name, const Place& at, const engine::Sprite& sprite) {
    // White leaves the sprite's own colours untinted.
    engine::Image& img = Panel(parent, name, at, Color::White());
    img.sprite = sprite;
    img.preserveAspect = true;
    return img;
}

// The fill is a child covering the whole back, so placing the back places both. It starts empty;
// the caller shows progress by setting fillAmount on the returned image, so 0.25 fills a quarter.
engine::Image& Kit::Bar(Transform& parent, const std::string& name, const Place& at, Color fill,
                        engine::Image::FillMethod method) {
    Object& back = Element(parent, name, at);
    PanelOn(back, style.barBack);
    engine::Image& img = PanelOn(Full(back.transform(), name + " fill"), fill);
    img.type = engine::Image::Type::Filled;
    img.fillMethod = method;
    img.fillAmount = 0;
    return img;
}

BuiltButton Kit::Button(Transform& parent, const std::string& name, const Place& at, const std::string& text,
                        Color face, float textSize) {
    Object& o = Element(parent, name, at);
    // Only a face with some alpha replaces the style's colour, so a fully clear face can't be
    // asked for here. The face takes touches because the button on this object is pressed through
    // it.
    PanelOn(o, face.a > 0 ? face : style.control, true);
    auto& b = o.AddComponent<engine::Button>();
    engine::Text& label =
        LabelOn(Full(o.transform(), name + " text"), text, textSize > 0 ? textSize : style.buttonTextSize, style.text);
    return {b, label};
}

BuiltButton Kit::Button(Transform& parent, const std::string& name, const Place& at, Words text, Color face,
                        float textSize) {
    BuiltButton built = Button(parent, name, at, std::string(text), face, textSize);
    Translated(built.label, text);
    return built;
}

namespace {
// A settings row gives its label the left 45% and its control the right half.
constexpr float kRowLabelEnd = 0.45f;
// The gap between the two fractions keeps label and control apart: in a row 1200 wide the label
// ends at 540 and the control runs from 600 to 1200.
constexpr float kRowControlStart = 0.5f;

// Anchors at two fractions with no extra size make the rectangle exactly that share of its parent,
// at whatever size the parent gets.
engine::UiRect& Span(Object& o, Vec2 min, Vec2 max) {
    auto& r = o.AddComponent<engine::UiRect>();
    r.anchorMin = min;
    r.anchorMax = max;
    r.sizeDelta = {0, 0};
    return r;
}
}  // namespace

engine::Text& Kit::RowLabel(Object& row, const std::string& label, float start, float end) {
    Object& text = scene.CreateObject(row.name + " label", &row.transform());
    Span(text, {start, 0}, {end, 1});
    return LabelOn(text, label, style.labelSize, style.text, engine::Text::Alignment::MiddleLeft);
}

// `bottom` and `top` are fractions of the row's height counted from below: 0.3 and 0.7 in a row
// 100 high give a face 40 high, centred.
Object& Kit::RowPart(Object& row, const std::string& name, float bottom, float top) {
    Object& part = scene.CreateObject(name, &row.transform());
    Span(part, {kRowControlStart, bottom}, {1, top});
    PanelOn(part, style.track, true);
    return part;
}

BuiltSlider Kit::Slider(Transform& parent, const std::string& name, const Place& at, const std::string& label) {
    Object& row = Element(parent, name, at);
    engine::Text& t = RowLabel(row, label, 0, kRowLabelEnd);
    // The track is the slider: a drag maps across its width. Two fifths of the row high.
    auto& s = RowPart(row, name + " track", 0.3f, 0.7f).AddComponent<engine::Slider>();
    // The value is a fraction of the track from 0 to 1; a caller wanting another range sets it on
    // the returned control.
    s.SetMinValue(0);
    s.SetMaxValue(1);
    return {s, t};
}

BuiltSlider Kit::Slider(Transform& parent, const std::string& name, const Place& at, Words label) {
    BuiltSlider built = Slider(parent, name, at, std::string(label));
    Translated(built.label, label);
    return built;
}

BuiltToggle Kit::Toggle(Transform& parent, const std::string& name, const Place& at, const std::string& label) {
    Object& row = Element(parent, name, at);
    // The touchable back sits on the row itself, so a press on the label's side flips the toggle
    // too.
    PanelOn(row, style.track, true);
    auto& toggle = row.AddComponent<engine::Toggle>();
    // The whole row is the toggle; its label starts a little in from the row's edge.
    engine::Text& t = RowLabel(row, label, 0.04f, 0.8f);
    return {toggle, t};
}

BuiltToggle Kit::Toggle(Transform& parent, const std::string& name, const Place& at, Words label) {
    BuiltToggle built = Toggle(parent, name, at, std::string(label));
    Translated(built.label, label);
    return built;
}

BuiltTextField Kit::TextField(Transform& parent, const std::string& name, const Place& at, Words label, Words hint,
                              bool masked) {
    Object& row = Element(parent, name, at);
    // RowLabel takes a plain string, so the Words is converted for it and then attached
    // separately. The hint needs no such step, as LabelOn has an overload for Words.
    engine::Text& t = Translated(RowLabel(row, label, 0, kRowLabelEnd), label);
    Object& box = RowPart(row, name + " box", 0, 1);
    auto& field = box.AddComponent<engine::TextField>();
    field.masked = masked;
    // Text and hint start a twentieth of the box in from its left edge.
    Object& text = scene.CreateObject(name + " text", &box.transform());
    Span(text, {0.05f, 0}, {0.97f, 1});
    // This text starts empty and is the one the field writes into; the hint is a second text over
    // the same area.
    field.textComponent = &LabelOn(text, "", style.labelSize, style.text, engine::Text::Alignment::MiddleLeft);
    Object& shownHint = scene.CreateObject(name + " hint", &box.transform());
    Span(shownHint, {0.05f, 0}, {0.97f, 1});
    field.placeholder = &LabelOn(shownHint, hint, style.labelSize, style.textDim, engine::Text::Alignment::MiddleLeft);
    return {field, t};
}

BuiltDropdown Kit::Dropdown(Transform& parent, const std::string& name, const Place& at, const std::string& label,
                            const std::vector<std::string>& options) {
    Object& row = Element(parent, name, at);
    engine::Text& t = RowLabel(row, label, 0, kRowLabelEnd);
    Object& box = RowPart(row, name + " box", 0, 1);
    auto& d = box.AddComponent<engine::Dropdown>();
    // The caption shows the choice, a fifth of the box's height in from its left edge.
    Object& caption = scene.CreateObject(name + " caption", &box.transform());
    Span(caption, {0.06f, 0}, {1, 1});
    d.captionText = &LabelOn(caption, "", style.labelSize, style.text, engine::Text::Alignment::MiddleLeft);
    d.AddOptions(options);
    return {d, t};
}

BuiltDropdown Kit::Dropdown(Transform& parent, const std::string& name, const Place& at, Words label,
                            const std::vector<std::string>& options) {
    BuiltDropdown built = Dropdown(parent, name, at, std::string(label), options);
    Translated(built.label, label);
    return built;
}

// `shown` and `both` are filled in one pass and must keep the same order and length, since an
// option's place in the list is all that ties its translations to the dropdown's entry.
BuiltDropdown Kit::Dropdown(Transform& parent, const std::string& name, const Place& at, Words label,
                            const std::vector<Words>& options) {
    std::vector<std::string> shown;
    std::vector<TranslateOptions::Option> both;
    for (const Words& w : options) {
        shown.emplace_back(w);
        both.push_back({w.english, w.portuguese});
    }
    BuiltDropdown built = Dropdown(parent, name, at, label, shown);
    // TranslateOptions goes on the object that holds the dropdown, the box and not the row.
    built.control.gameObject().AddComponent<TranslateOptions>().options = std::move(both);
    return built;
}

Object& Kit::Stack(Transform& parent, const std::string& name, const Place& at, float spacing,
                   engine::StackLayout::Axis axis) {
    Object& o = Element(parent, name, at);
    auto& stack = o.AddComponent<engine::StackLayout>();
    stack.axis = axis;
    // A negative spacing, the default of Column and Row, becomes the style's; 0 is kept and packs
    // the children edge to edge.
    stack.spacing = Spacing(spacing);
    return o;
}

Object& Kit::Column(Transform& parent, const std::string& name, const Place& at, float spacing) {
    return Stack(parent, name, at, spacing, engine::StackLayout::Axis::Vertical);
}

Object& Kit::Row(Transform& parent, const std::string& name, const Place& at, float spacing) {
    return Stack(parent, name, at, spacing, engine::StackLayout::Axis::Horizontal);
}

engine::ScrollList& Kit::List(Transform& parent, const std::string& name, const Place& at, float spacing) {
    auto& list = Element(parent, name, at).AddComponent<engine::ScrollList>();
    list.spacing = Spacing(spacing);
    return list;
}

// Returns the group so that a caller can set more on it, as Screen does with `modal`.
engine::FocusGroup& Kit::Focusable(Object& o, bool takesFocus) {
    auto& g = o.AddComponent<engine::FocusGroup>();
    g.takesFocus = takesFocus;
    return g;
}

// The back takes touches, so they don't fall through to what lies behind, and the modal group does
// the same for the focus. The object is returned inactive: builders add its controls while it is
// hidden, and something must call SetActive(true) to show it, for example a listener from
// kit::SetActive.
Object& Kit::Screen(Transform& parent, const std::string& name, Color back) {
    Object& o = Full(parent, name);
    PanelOn(o, back, true);
    Focusable(o).modal = true;
    o.SetActive(false);
    return o;
}

}  // namespace kit
