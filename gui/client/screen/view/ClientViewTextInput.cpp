#include "gui/client/screen/view/ClientViewTextInput.h"

#include <algorithm>
#include <map>
#include <utility>

namespace klgui
{

ClientViewTextInput::ClientViewTextInput(KeyboardSource keyboard, PopoverQuery popoverShown)
    : m_keyboard(std::move(keyboard)), m_popoverShown(std::move(popoverShown))
{
}

void ClientViewTextInput::KeyDown(const klshared::LocalKeyEvent& event,
                                  const Interpretation& interpret)
{
    m_lastInputEvent = event;
    if (interpret)
    {
        interpret(*this);
    }
    if (klshared::Keyboard* keyboard = m_keyboard ? m_keyboard() : nullptr)
    {
        keyboard->ProcessKeyEvent(event);
    }
}

void ClientViewTextInput::KeyUp(const klshared::LocalKeyEvent& event)
{
    if (klshared::Keyboard* keyboard = m_keyboard ? m_keyboard() : nullptr)
    {
        keyboard->ProcessKeyEvent(event);
    }
}

void ClientViewTextInput::FlagsChanged(const klshared::LocalKeyEvent& event)
{
    KeyUp(event);
}

bool ClientViewTextInput::PerformKeyEquivalent(const klshared::LocalKeyEvent& event,
                                               const Interpretation& interpret)
{
    if (m_popoverShown && m_popoverShown())
    {
        return false;
    }
    if (HasMarkedText())
    {
        m_lastInputEvent = event;
        if (interpret)
        {
            interpret(*this);
        }
        return true;
    }
    klshared::Keyboard* keyboard = m_keyboard ? m_keyboard() : nullptr;
    return keyboard && keyboard->ProcessKeyEquivalent(event);
}

void ClientViewTextInput::InsertText(const std::u16string& text)
{
    m_textStorage.clear();
    m_hudText.clear();
    klshared::Keyboard* keyboard = m_keyboard ? m_keyboard() : nullptr;
    if (keyboard && !text.empty())
    {
        keyboard->ProcessString(text, m_lastInputEvent);
    }
}

void ClientViewTextInput::SetMarkedText(const std::u16string& text)
{
    m_textStorage = text;
    m_hudText = m_textStorage;
    klshared::Keyboard* keyboard = m_keyboard ? m_keyboard() : nullptr;
    if (keyboard && !m_textStorage.empty())
    {
        keyboard->ProcessDeadKeyEvent(m_lastInputEvent);
    }
}

bool ClientViewTextInput::DoCommandBySelector(const std::string& selector)
{
    using Command = void (klshared::Keyboard::*)(const klshared::LocalKeyEvent&);
    static const std::map<std::string, Command> kTextCommands = {
        {"insertNewline:", &klshared::Keyboard::InsertNewline},
        {"insertNewlineIgnoringFieldEditor:", &klshared::Keyboard::InsertNewline},
        {"insertTab:", &klshared::Keyboard::InsertTab},
        {"insertTabIgnoringFieldEditor:", &klshared::Keyboard::InsertTab},
        {"insertBacktab:", &klshared::Keyboard::InsertBacktab},
        {"deleteBackward:", &klshared::Keyboard::DeleteBackward},
        {"cancelOperation:", &klshared::Keyboard::CancelOperation},
    };
    const auto found = kTextCommands.find(selector);
    klshared::Keyboard* keyboard = m_keyboard ? m_keyboard() : nullptr;
    if (found == kTextCommands.end() || !keyboard)
    {
        return false;
    }
    (keyboard->*found->second)(m_lastInputEvent);
    return true;
}

std::u16string ClientViewTextInput::AttributedSubstring(Range range, Range* actual) const
{
    Range covered;
    if (range.location != kNotFound && range.location < m_textStorage.size())
    {
        covered.location = range.location;
        covered.length = std::min(range.length, m_textStorage.size() - range.location);
    }
    if (actual)
    {
        *actual = covered;
    }
    return covered.location == kNotFound ? std::u16string()
                                         : m_textStorage.substr(covered.location, covered.length);
}

}  // namespace klgui
