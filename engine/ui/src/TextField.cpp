#include "engine/ui/TextField.h"

#include <cmath>

#include "ControlParts.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/Focus.h"

namespace engine {

namespace {

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The caret blinks at this period (real seconds), on for the first half.
constexpr double kCaretPeriod = 1.0;

// The byte length of the first `limit` characters of s.
size_t PrefixBytes(std::string_view s, size_t limit) {
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (Continuation(s[i])) continue;
        if (chars++ == limit) return i;
    }
    return s.size();
}

}  // namespace

void EraseLastCharacter(std::string& s) {
    while (!s.empty() && Continuation(s.back())) s.pop_back();
    if (!s.empty()) s.pop_back();
}

size_t CountCharacters(std::string_view s) {
    size_t n = 0;
    for (char c : s) n += Continuation(c) ? 0 : 1;
    return n;
}

void TextField::SetTextWithoutNotify(std::string_view text) {
    std::string next(text.substr(0, PrefixBytes(text, characterLimit)));  // `text` may view text_
    Clear();
    text_ = std::move(next);
    Show();
}

void TextField::SetText(std::string_view text) {
    const std::string before = text_;
    SetTextWithoutNotify(text);
    if (text_ != before) onValueChanged.Invoke(text_);
}

void TextField::Clear() {
    // Overwritten before it is let go, so a password does not linger in freed memory.
    for (char& c : text_) static_cast<volatile char&>(c) = 0;
    text_.clear();
    text_.shrink_to_fit();
    Show();
}

void TextField::Type(std::string_view input) {
    bool changed = false;
    for (size_t i = 0; i < input.size();) {
        if (input[i] == '\b') {
            changed = changed || !text_.empty();
            EraseLastCharacter(text_);
            ++i;
            continue;
        }
        size_t n = 1;
        while (i + n < input.size() && Continuation(input[i + n])) ++n;
        if (length() < characterLimit) {
            text_.append(input.substr(i, n));
            changed = true;
        }
        i += n;
    }
    Show();
    if (changed) onValueChanged.Invoke(text_);
}

bool TextField::focused() const {
    if (!isActiveAndEnabled()) return false;
    return UiFocus::Of(gameObject().scene()).focused() == this;
}

size_t TextField::length() const { return CountCharacters(text_); }

std::string TextField::Shown() const {
    if (!masked) return text_;
    std::string dots;
    for (size_t i = 0, n = length(); i < n; ++i) dots += kMaskDot;
    return dots;
}

void TextField::Show() {
    if (Graphic* p = placeholder.get()) p->SetEnabled(text_.empty());
    Text* t = textComponent.get();
    if (!t) return;
    t->richText = false;  // typed angle brackets are text, not markup
    t->text = Shown() + (caretOn_ ? "|" : "");
}

void TextField::OnStart() {
    if (!textComponent) {
        namespace parts = control_parts;
        const float h = parts::HeightOf(gameObject());
        // The text sits a quarter of the height in from each end.
        UiRect& area = parts::AddPart(gameObject(), "Text", {0, 0}, {1, 1}, {-h * 0.5f, 0});
        auto& t = area.gameObject().AddComponent<Text>();
        t.alignment = Text::Alignment::MiddleLeft;
        t.fontSize = h * 0.6f;
        textComponent = Ref<Text>(&t);
    }
    Show();
}

void TextField::OnUpdate() {
    const bool live = focused() && IsInteractable();
    if (live) {
        if (const std::string& typed = Input::inputString(); !typed.empty()) Type(typed);
        // Only a field that already had the focus takes Enter: the press that moved the
        // focus here from the field before confirms that one, not this one too.
        if (hadFocus_ && Input::GetKeyDown(Key::Enter)) onSubmit.Invoke(text_);
    }
    hadFocus_ = live;
    const bool caret = live && std::fmod(Time::unscaledTime, kCaretPeriod) < kCaretPeriod / 2;
    if (caret != caretOn_) {
        caretOn_ = caret;
        Show();
    }
}

void TextField::OnDisable() {
    caretOn_ = false;
    Show();
}

}  // namespace engine
