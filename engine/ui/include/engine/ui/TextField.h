// engine/ui TextField: a one-line text entry. While it has the focus (a tap on it, or
// the keys walking to it) it takes the frame's typed text from engine/input: UTF-8
// characters are added at the end, a backspace erases the last whole character, Enter
// confirms (onSubmit). A masked field (passwords) shows one dot per character and
// never the characters; an empty field shows its placeholder graphic (a dim hint such
// as "Name") in place of the text. The caret is a bar after the text that blinks on
// real time while the field has the focus.
// A field given no text graphic builds one on its first frame, left-aligned inside it.
// Depends on engine/core, engine/input and engine/ui's Focus.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace engine {

class TextField : public Selectable {
public:
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onSubmit;  // Enter while focused
    Ref<Text> textComponent;
    Ref<Graphic> placeholder;  // switched on exactly while the field is empty
    bool masked = false;
    // Characters (not bytes) the field holds at most; typing past it is ignored.
    size_t characterLimit = 64;

    static constexpr std::string_view kMaskDot = "\xE2\x80\xA2";  // U+2022, one per character

    const std::string& text() const { return text_; }
    // Raises onValueChanged when the text changes. Cut to the limit at a character.
    void SetText(std::string_view text);
    void SetTextWithoutNotify(std::string_view text);
    // Wipes the text from memory (a password once it has been handed on).
    void Clear();
    // Applies typed input as the keyboard would: '\b' erases, the rest is added.
    void Type(std::string_view input);

    bool focused() const;
    size_t length() const;  // in characters
    // What the field's text shows now, without the caret: the text or its mask.
    std::string Shown() const;

    void OnStart() override;
    void OnUpdate() override;
    void OnDisable() override;
    void OnDestroy() override { Clear(); }

private:
    void Show();
    std::string text_;
    bool caretOn_ = false;
    bool hadFocus_ = false;  // at the last update
};

// Erases the last whole UTF-8 character of `s` (nothing when empty).
void EraseLastCharacter(std::string& s);
// Characters in well-formed UTF-8 text.
size_t CountCharacters(std::string_view s);

}  // namespace engine
