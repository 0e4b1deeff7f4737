/*
 * Turns key events of the local window into commands for the partner through the key sender.
 * Modifier changes travel as virtual keys, typed text as UTF-16 units, and editing commands as the
 * virtual key of a key code; Command shortcuts go as a character or a virtual key, depending on
 * the partner. ShouldContinueProcessing is the gate for ProcessKeyEvent and ProcessKeyEquivalent.
 * The text and editing methods do not call it, so a caller that needs the check makes it first.
 */
#include "codec/keyboard/KeyCodeMap.h"
#include "codec/keyboard/KeyInjectorSession.h"
#include "codec/keyboard/KeySender.h"
#include "codec/keyboard/Keyboard.h"
#include "codec/keyboard/UnicodeKeyMap.h"
#include "core/logging/Logging.h"

namespace klshared
{
namespace
{
constexpr std::uint32_t kLocalOption = 0x80000;
constexpr std::uint32_t kLocalCommand = 0x100000;
constexpr std::uint16_t kOptionKeyCode = 58;

// Changes ASCII letters only: u'S' (83) becomes u's' (115), and an accented letter stays as it is.
std::u16string LowerCase(std::u16string text)
{
    for (char16_t& unit : text)
    {
        if (unit >= u'A' && unit <= u'Z')
        {
            unit = static_cast<char16_t>(unit + 32);
        }
    }
    return text;
}
}  // namespace

void Keyboard::SetSendKeyCombinationsSetting(std::function<bool()> setting)
{
    m_sendKeyCombinations = std::move(setting);
}

void Keyboard::SetAskSendKeyCombinations(std::function<void()> ask)
{
    m_askSendKeyCombinations = std::move(ask);
}

bool Keyboard::PartnerIsWindowsOrLinux() const
{
    return m_keySender->IsRemoteMachineWindows() || m_keySender->IsRemoteMachineLinux();
}

bool Keyboard::ShouldContinueProcessing(const LocalKeyEvent& event)
{
    if (!m_keySender->IsInputAllowed())
    {
        return false;
    }
    if (!PartnerIsWindowsOrLinux())
    {
        return true;
    }
    // The key codes are tested too, because the release of a Command key can arrive with the
    // Command flag already cleared.
    if ((event.modifierFlags & kLocalCommand) == 0 && event.keyCode != 55 && event.keyCode != 54)
    {
        return true;
    }
    const bool sendCombinations = m_sendKeyCombinations && m_sendKeyCombinations();
    if (event.type == LocalKeyEvent::KeyDown && GetPromptUserIfCombinationsShouldBeSent() &&
        !sendCombinations)
    {
        // Cleared before asking, so a key event handled while the question is open does not ask
        // again.
        SetPromptUserIfCombinationsShouldBeSent(false);
        if (m_askSendKeyCombinations)
        {
            m_askSendKeyCombinations();
        }
    }
    // Read again, because the question may just have changed the stored answer. With no setting
    // function the answer is no.
    return m_sendKeyCombinations && m_sendKeyCombinations();
}

void Keyboard::ProcessKeyEvent(const LocalKeyEvent& event)
{
    if (!ShouldContinueProcessing(event))
    {
        return;
    }
    if (event.type == LocalKeyEvent::FlagsChanged)
    {
        ProcessModifierFlagsChanged(event);
    }
    // Presses and releases of other keys travel as text or through the
    // text-input commands.
}

void Keyboard::ProcessModifierFlagsChanged(const LocalKeyEvent& event)
{
    if (event.keyCode == 57)
    {
        return;
    }
    if (m_keySender->IsRemoteMachineWindows() && (event.keyCode == 56 || event.keyCode == 60) &&
        (event.modifierFlags & kLocalOption) != 0)
    {
        return;
    }
    const KeyCodeMap& table = KeyCodeMap::Instance();
    const std::uint32_t virtualKey = table.VirtualKeyForKeyCode(event.keyCode);
    if (virtualKey == 0)
    {
        return;
    }
    // The event does not say press or release. Its flags show the state after the change, so a
    // flag still set is taken as a press.
    const bool down = (event.modifierFlags & ModifierFlagOfKeyCode(event.keyCode)) != 0;
    m_keySender->SendVirtualKey(virtualKey, event.windowNumber,
                                table.ExtendedFlagForKeyCode(event.keyCode), down);
}

bool Keyboard::ProcessKeyEquivalent(const LocalKeyEvent& event)
{
    if (!ShouldContinueProcessing(event) || event.type != LocalKeyEvent::KeyDown)
    {
        return false;
    }
    std::uint16_t keyCode = event.keyCode;
    // Looked up in the US table, not in the user's layout. On a French layout Command+A comes with
    // key code 12 and the text "a", and the US entry for "a" gives key code 0. Lower case lets a
    // shifted letter find its plain entry.
    const auto entry =
        GetUnicodeKeyMap().MappingForString(LowerCase(event.charactersIgnoringModifiers));
    if (entry && entry->Unicode() > 32)
    {
        // The key's place on the US layout, which the partner's shortcuts
        // expect.
        if (const auto first = entry->FirstCombination())
        {
            keyCode = first->keyCode;
        }
    }
    // Other partners get the character itself. Without an entry, as for empty or longer text, they
    // get the virtual key too.
    if (!PartnerIsWindowsOrLinux() && entry)
    {
        m_keySender->SendUnicode(entry->Unicode(), event.windowNumber);
        return true;
    }
    const KeyCodeMap& table = KeyCodeMap::Instance();
    m_keySender->SendVirtualKey(table.VirtualKeyForKeyCode(keyCode), event.windowNumber,
                                table.ExtendedFlagForKeyCode(keyCode));
    return true;
}

// Leaves Option up at the partner: a release, then a tap, and no new press after it.
void Keyboard::SendOptionReleasedThenTapped(const LocalKeyEvent& event)
{
    const std::uint32_t option = KeyCodeMap::Instance().VirtualKeyForKeyCode(kOptionKeyCode);
    m_keySender->SendVirtualKey(option, event.windowNumber, false, false);
    m_keySender->SendVirtualKey(option, event.windowNumber, false);
}

void Keyboard::ProcessString(const std::u16string& text, const LocalKeyEvent& event)
{
    // Option typed the character here; on Windows and Linux a held Option
    // (Alt) would make a shortcut of it, so it is let go around the text.
    const bool optionHandling =
        PartnerIsWindowsOrLinux() && (event.modifierFlags & kLocalOption) != 0;
    if (optionHandling)
    {
        SendOptionReleasedThenTapped(event);
    }
    for (const char16_t unit : text)
    {
        m_keySender->SendUnicode(unit, event.windowNumber);
    }
    if (optionHandling)
    {
        // The final press brings back the state of the key the user still holds. For "@" typed
        // with Option the partner gets release, tap, "@", tap, press.
        const std::uint32_t option = KeyCodeMap::Instance().VirtualKeyForKeyCode(kOptionKeyCode);
        m_keySender->SendVirtualKey(option, event.windowNumber, false);
        m_keySender->SendVirtualKey(option, event.windowNumber, false, true);
    }
}

void Keyboard::ProcessDeadKeyEvent(const LocalKeyEvent& event)
{
    if (PartnerIsWindowsOrLinux() && (event.modifierFlags & kLocalOption) != 0)
    {
        SendOptionReleasedThenTapped(event);
    }
}

void Keyboard::SendKeyOfKeyCode(std::uint16_t keyCode, const LocalKeyEvent& event)
{
    const KeyCodeMap& table = KeyCodeMap::Instance();
    m_keySender->SendVirtualKey(table.VirtualKeyForKeyCode(keyCode), event.windowNumber,
                                table.ExtendedFlagForKeyCode(keyCode));
}

void Keyboard::InsertNewline(const LocalKeyEvent& event)
{
    // Uses the event's own key code, unlike the fixed ones below, because more than one key can
    // insert a newline.
    SendKeyOfKeyCode(event.keyCode, event);
}

void Keyboard::InsertTab(const LocalKeyEvent& event)
{
    SendKeyOfKeyCode(48, event);
}

void Keyboard::InsertBacktab(const LocalKeyEvent& event)
{
    // The same key as for a tab: Shift reaches the partner separately, through
    // ProcessModifierFlagsChanged.
    SendKeyOfKeyCode(48, event);
}

void Keyboard::DeleteBackward(const LocalKeyEvent& event)
{
    SendKeyOfKeyCode(51, event);
}

void Keyboard::CancelOperation(const LocalKeyEvent& event)
{
    SendKeyOfKeyCode(53, event);
}

void Keyboard::OpenForceQuit()
{
    klhelper::Log(std::wstring(L"Keyboard: would open the Force Quit window (tell application "
                               L"\"System Events\" to key code 53 using {command down, option "
                               L"down}); not available on this system"),
                  klhelper::LogLevelInfo);
}

}  // namespace klshared
