#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "codec/keyboard/Keyboard.h"

namespace klgui
{

// The text-input side of the remote screen's view: key events go to the
// session's keyboard, and the platform's text input (dead keys, input
// methods) runs through here, so that text being composed shows in the
// view's overlay and only committed text reaches the partner.
//
// Threads: the main thread, in the order the key events come.
class ClientViewTextInput
{
public:
    // The view's keyboard now; none drops every event silently.
    using KeyboardSource = std::function<klshared::Keyboard*()>;
    // Whether a popover of the window is open (its shortcuts then win).
    using PopoverQuery = std::function<bool()>;
    // The platform's interpretation of a key event: it calls back
    // InsertText, SetMarkedText or DoCommandBySelector.
    using Interpretation = std::function<void(ClientViewTextInput&)>;

    static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
    struct Range
    {
        std::size_t location = kNotFound;
        std::size_t length = 0;
    };

    ClientViewTextInput(KeyboardSource keyboard, PopoverQuery popoverShown);

    // A key going down: kept as the last input event, interpreted, then
    // passed to the keyboard.
    void KeyDown(const klshared::LocalKeyEvent& event, const Interpretation& interpret);
    void KeyUp(const klshared::LocalKeyEvent& event);
    void FlagsChanged(const klshared::LocalKeyEvent& event);
    // A key combination: the popover's while one is open (false); while text
    // is composed it is interpreted as text (true); else the keyboard's.
    bool PerformKeyEquivalent(const klshared::LocalKeyEvent& event,
                              const Interpretation& interpret);

    // Committed text: the composition ends and the text goes to the
    // partner with the last input event.
    void InsertText(const std::u16string& text);
    // The text being composed replaces the composition and shows in the
    // overlay; the keyboard hears of the dead key.
    void SetMarkedText(const std::u16string& text);
    // A text command of the platform ("insertNewline:", "insertTab:", ...):
    // the keyboard's, with the last input event; false (no beep) for one it
    // does not know.
    bool DoCommandBySelector(const std::string& selector);
    void UnmarkText() {}

    bool HasMarkedText() const { return !m_textStorage.empty(); }
    Range MarkedRange() const { return Range{0, m_textStorage.size()}; }
    Range SelectedRange() const { return Range{}; }
    // The composed text within `range` (cut to the composition); the range
    // actually covered goes to `actual` when given. Empty with a location
    // of kNotFound for a range outside it.
    std::u16string AttributedSubstring(Range range, Range* actual) const;

    // What the overlay shows: the text being composed.
    const std::u16string& GetHudText() const { return m_hudText; }
    void SetLastInputEvent(const klshared::LocalKeyEvent& event) { m_lastInputEvent = event; }

private:
    const KeyboardSource m_keyboard;
    const PopoverQuery m_popoverShown;
    std::u16string m_textStorage;
    std::u16string m_hudText;
    klshared::LocalKeyEvent m_lastInputEvent;
};

}  // namespace klgui
