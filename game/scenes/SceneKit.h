// game/scenes SceneKit: the authoring kit every scene's builder shares, so a builder
// reads as its screen's layout from top to bottom.
//   Style         the colours and font sizes every kit call reads (one object to restyle)
//   Place         where an element stands in its parent: anchored at a point, or filling it
//   Kit           elements, labels, panels, pictures, bars, buttons, sliders, toggles,
//                 dropdowns, text fields, columns, rows and scrolling lists, each returning
//                 what it built
//   Screen        a full-screen panel whose controls the keys and the gamepad walk
//   Call          a binding that does nothing once its target is gone
//   Tr / Words    a fixed text in both languages; the kit's text calls that take Words
//                 show the current language and let the text follow a language change
// Depends on engine/core, engine/ui, GameVariables (the language) and TranslateText.
#pragma once
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "engine/ui/Ui.h"

namespace kit {

using engine::Color;
using engine::Object;
using engine::Transform;
using engine::Vec2;

// A fixed text in both languages. It reads as the current language wherever a string
// is wanted, so texts put together by code keep working; given to the kit's text calls
// it also follows every later change of language.
struct Words {
    const char* english;
    const char* portuguese;

    const char* c_str() const;  // the current language's version
    operator std::string() const { return c_str(); }
};

inline Words Tr(const char* english, const char* portuguese) { return {english, portuguese}; }
// A fixed text that reads the same in both languages: the game's name, a symbol.
inline Words Same(const char* both) { return {both, both}; }
// Makes a text built from fixed words and data (a folder's path, say) follow the
// language as a fixed text does; it shows the current one at once.
engine::Text& Translate(engine::Text& text, std::string english, std::string portuguese);

// Points of a parent's rectangle, as fractions of it.
inline constexpr Vec2 kCenter{0.5f, 0.5f};
inline constexpr Vec2 kTop{0.5f, 1};
inline constexpr Vec2 kBottom{0.5f, 0};
inline constexpr Vec2 kLeft{0, 0.5f};
inline constexpr Vec2 kRight{1, 0.5f};
inline constexpr Vec2 kTopLeft{0, 1};
inline constexpr Vec2 kTopRight{1, 1};
inline constexpr Vec2 kBottomLeft{0, 0};
inline constexpr Vec2 kBottomRight{1, 0};

struct Style {
    Color screen{0.05f, 0.03f, 0.12f, 0.9f};        // full-screen panels over the game
    Color panel{0.09f, 0.06f, 0.2f, 0.92f};         // boxes on a screen
    Color pill{0.08f, 0.05f, 0.18f, 0.45f};         // dim backs that keep numbers readable
    Color control{0.16f, 0.12f, 0.3f, 0.9f};        // button faces
    Color controlStrong{0.45f, 0.2f, 0.6f, 0.95f};  // the button a screen leads with
    Color track{1, 1, 1, 0.25f};                    // slider tracks, toggle and dropdown boxes
    Color barBack{0, 0, 0, 0.35f};                  // behind a bar's fill
    Color accent{1.0f, 0.85f, 0.4f, 1};             // gold numbers, record labels, the focus frame
    Color warning{1.0f, 0.5f, 0.42f, 1};            // what went wrong, where the player must know
    Color text = Color::White();
    Color textDim{1, 1, 1, 0.7f};
    float titleSize = 80;
    float headingSize = 56;
    float bodySize = 40;
    float labelSize = 30;
    float smallSize = 28;
    float buttonTextSize = 40;
    float spacing = 20;  // between stacked elements, interface units

    // The game's own style; every kit starts from it.
    static const Style& Game();
};

// Where an element stands in its parent. Inside a column or a row only the size
// counts: the stack places it.
struct Place {
    Vec2 anchor = kCenter;
    Vec2 position{0, 0};  // of the pivot from the anchor, interface units
    Vec2 size{100, 100};
    Vec2 pivot{0.5f, 0.5f};
    bool fill = false;  // covers the whole parent instead

    static Place At(Vec2 anchor, Vec2 position, Vec2 size, Vec2 pivot = {0.5f, 0.5f}) {
        return {anchor, position, size, pivot, false};
    }
    static Place Center(Vec2 position, Vec2 size) { return At(kCenter, position, size); }
    static Place Sized(Vec2 size) { return At(kCenter, {0, 0}, size); }
    static Place Fill() { return {kCenter, {0, 0}, {0, 0}, {0.5f, 0.5f}, true}; }
};

template <class C>
struct Labelled {
    C& control;
    engine::Text& label;
};
using BuiltButton = Labelled<engine::Button>;
using BuiltSlider = Labelled<engine::Slider>;
using BuiltToggle = Labelled<engine::Toggle>;
using BuiltDropdown = Labelled<engine::Dropdown>;    // the label names the choice; the caption shows it
using BuiltTextField = Labelled<engine::TextField>;  // the label names what to type

class Kit {
public:
    explicit Kit(engine::Scene& scene, const Style& style = Style::Game());

    engine::Scene& scene;
    const Style& style;

    // A root canvas covering the screen, authored at 1920x1080.
    Transform& Canvas(const std::string& name = "Canvas");

    Object& Element(Transform& parent, const std::string& name, const Place& at);
    Object& Full(Transform& parent, const std::string& name) { return Element(parent, name, Place::Fill()); }

    // A text on an element of its own; size 0 takes the style's body size.
    engine::Text& Label(Transform& parent, const std::string& name, const Place& at, const std::string& text,
                        float size = 0, Color color = Color::White());
    engine::Text& Label(Transform& parent, const std::string& name, const Place& at, Words text, float size = 0,
                        Color color = Color::White());
    // A text on an element that exists (a button's face, a pill).
    engine::Text& LabelOn(Object& o, const std::string& text, float size = 0, Color color = Color::White(),
                          engine::Text::Alignment align = engine::Text::Alignment::MiddleCenter);
    engine::Text& LabelOn(Object& o, Words text, float size = 0, Color color = Color::White(),
                          engine::Text::Alignment align = engine::Text::Alignment::MiddleCenter);
    // A plain coloured rectangle. Decorations let touches through; backs of screens do not.
    engine::Image& Panel(Transform& parent, const std::string& name, const Place& at, Color color,
                         bool takesTouches = false);
    engine::Image& PanelOn(Object& o, Color color, bool takesTouches = false);
    engine::Image& Picture(Transform& parent, const std::string& name, const Place& at, const engine::Sprite& sprite);
    // A dim back and a bright fill that grows from its origin; returns the fill.
    engine::Image& Bar(Transform& parent, const std::string& name, const Place& at, Color fill,
                       engine::Image::FillMethod method);

    // face 0 (clear): the style's control colour; text size 0: the style's button size.
    BuiltButton Button(Transform& parent, const std::string& name, const Place& at, const std::string& text,
                       Color face = Color::Clear(), float textSize = 0);
    BuiltButton Button(Transform& parent, const std::string& name, const Place& at, Words text,
                       Color face = Color::Clear(), float textSize = 0);
    // A row: the label on its left part, the control on its right.
    BuiltSlider Slider(Transform& parent, const std::string& name, const Place& at, const std::string& label);
    BuiltSlider Slider(Transform& parent, const std::string& name, const Place& at, Words label);
    BuiltToggle Toggle(Transform& parent, const std::string& name, const Place& at, const std::string& label);
    BuiltToggle Toggle(Transform& parent, const std::string& name, const Place& at, Words label);
    BuiltDropdown Dropdown(Transform& parent, const std::string& name, const Place& at, const std::string& label,
                           const std::vector<std::string>& options);
    BuiltDropdown Dropdown(Transform& parent, const std::string& name, const Place& at, Words label,
                           const std::vector<std::string>& options);
    // Options in both languages follow a language change, keeping the choice.
    BuiltDropdown Dropdown(Transform& parent, const std::string& name, const Place& at, Words label,
                           const std::vector<Words>& options);
    BuiltDropdown Dropdown(Transform& parent, const std::string& name, const Place& at, Words label,
                           std::initializer_list<Words> options) {
        return Dropdown(parent, name, at, label, std::vector<Words>(options));
    }

    // A row: the label on its left part, the text box on its right; the hint shows in
    // the empty box. Masked boxes (passwords) show dots only.
    BuiltTextField TextField(Transform& parent, const std::string& name, const Place& at, Words label, Words hint,
                             bool masked = false);

    // Children stacked top to bottom (a column) or left to right (a row).
    Object& Column(Transform& parent, const std::string& name, const Place& at, float spacing = -1);
    Object& Row(Transform& parent, const std::string& name, const Place& at, float spacing = -1);
    engine::ScrollList& List(Transform& parent, const std::string& name, const Place& at, float spacing = -1);

    // A full-screen panel, hidden until shown, whose controls the keys walk; while it is
    // shown the focus stays inside it.
    Object& Screen(Transform& parent, const std::string& name, Color back);
    // Makes `o` a panel whose controls the keys walk alongside the other live panels.
    engine::FocusGroup& Focusable(Object& o, bool takesFocus = false);

private:
    // A row's label between two fractions of its width.
    engine::Text& RowLabel(Object& row, const std::string& label, float start, float end);
    // A row's control face on its right half, between two fractions of its height.
    Object& RowPart(Object& row, const std::string& name, float bottom, float top);
    float Spacing(float s) const { return s < 0 ? style.spacing : s; }
    Object& Stack(Transform& parent, const std::string& name, const Place& at, float spacing,
                  engine::StackLayout::Axis axis);
};

// ---- bindings ---------------------------------------------------------------------------

// A listener that calls `method` on `target` while it exists and does nothing once it is
// gone. With `bound` arguments the method gets those; otherwise it gets the event's own
// arguments if it takes them, none if it takes none:
//   slider.onValueChanged.AddListener(kit::Call(audio, &AudioSettings::MasterVolumeLevel));
//   toggle.onValueChanged.AddListener(kit::Call(video, &VideoSettings::OnChangeToogle));
template <class T, class M, class... Bound>
auto Call(engine::Ref<T> target, M method, Bound... bound) {
    return [target, method, bound...](auto&&... args) {
        T* t = target.get();
        if (!t) return;
        if constexpr (sizeof...(Bound) > 0)
            (t->*method)(bound...);
        else if constexpr (std::is_invocable_v<M, T*, decltype(args)...>)
            (t->*method)(std::forward<decltype(args)>(args)...);
        else if constexpr (std::is_invocable_v<M, T*>)  // clang checks a plain else of a method that takes arguments
            (t->*method)();
    };
}
template <class T, class M, class... Bound>
auto Call(T& target, M method, Bound... bound) {
    return Call(engine::Ref<T>(&target), method, bound...);
}

// A listener that shows or hides an object while it exists.
inline auto SetActive(Object& o, bool active) {
    return [ref = engine::Ref<Object>(&o), active](auto&&...) {
        if (Object* obj = ref.get()) obj->SetActive(active);
    };
}

}  // namespace kit
