#include "codec/keyboard/KeyInjectorSession.h"

#include "codec/keyboard/UnicodeKeyMap.h"
#include "core/logging/Logging.h"
#include "platform/keyboard/KeyEventPoster.h"

namespace klshared
{
namespace
{
void LogInjectorError(const wchar_t* method, const wchar_t* text)
{
    klhelper::Log(std::wstring(L"-[KeyInjectorSession ") + method + L"]: " + text,
                  klhelper::LogLevelError);
}

}  // namespace

std::uint32_t ModifierFlagOfKeyCode(std::uint16_t keyCode)
{
    switch (keyCode)
    {
        case 54:
        case 55:
            return kEventFlagCommand;
        case 56:
        case 60:
            return kEventFlagShift;
        case 58:
        case 61:
            return kEventFlagOption;
        case 59:
        case 62:
            return kEventFlagControl;
        default:
            return 0;
    }
}

KeyInjectorSession::KeyInjectorSession(std::shared_ptr<klplatform::KeyEventPoster> poster)
    : m_poster(poster ? std::move(poster) : klplatform::DefaultKeyEventRecorder())
{
}

KeyInjectorSession::~KeyInjectorSession() = default;

void KeyInjectorSession::BeginTransaction()
{
    SetEventSourceUseCount(m_eventSourceUseCount + 1);
}

void KeyInjectorSession::EndTransaction()
{
    SetEventSourceUseCount(m_eventSourceUseCount - 1);
}

void KeyInjectorSession::SetEventSourceUseCount(std::uint32_t count)
{
    m_eventSourceUseCount = count;
    EventSourceUseCountChanged();
}

void KeyInjectorSession::EventSourceUseCountChanged()
{
    const bool open = m_eventSourceUseCount != 0;
    if (open && !m_eventSource)
    {
        m_eventSource = m_poster->CreateEventSource();
        if (!m_eventSource)
        {
            LogInjectorError(L"observeValueForKeyPath:ofObject:change:context:",
                             L"CGEventSourceCreate failed");
        }
    }
    else if (!open && m_eventSource)
    {
        m_eventSource.reset();
    }
    else if (!open)
    {
        LogInjectorError(L"observeValueForKeyPath:ofObject:change:context:",
                         L"Imbalanced key injection transactions.");
    }
}

std::shared_ptr<klplatform::KeyEventSource> KeyInjectorSession::Source() const
{
    return m_eventSource;
}

void KeyInjectorSession::PostKeyCode(std::uint16_t keyCode, bool isKeyDown)
{
    const std::uint32_t flag = ModifierFlagOfKeyCode(keyCode);
    if (isKeyDown)
    {
        m_receivedModifiers |= flag;
    }
    else
    {
        m_receivedModifiers &= ~flag;
    }
    PostKeyCode(keyCode, m_receivedModifiers, isKeyDown, false);
}

void KeyInjectorSession::PostKeyCode(std::uint16_t keyCode, std::uint32_t modifierFlags,
                                     bool isKeyDown, bool isDeadKey)
{
    const auto source = Source();
    if (!source)
    {
        LogInjectorError(L"postKeyCode:modifierFlags:isKeyDown:isDeadKey:",
                         L"Not part of transaction");
        return;
    }
    klplatform::KeyEvent event;
    event.keyCode = keyCode;
    event.isKeyDown = isKeyDown;
    event.flags = modifierFlags;
    // A key that needs no modifier beyond the held ones gets them all when
    // they make a shortcut of it; a dead key never does.
    if ((modifierFlags & ~m_receivedModifiers) == 0 && !isDeadKey && TreatAsKeyCombination(keyCode))
    {
        event.flags = modifierFlags | m_receivedModifiers;
    }
    source->Post(event);
}

bool KeyInjectorSession::TreatAsKeyCombination(std::uint16_t keyCode) const
{
    const bool command = (m_receivedModifiers & kEventFlagCommand) != 0;
    const bool control = (m_receivedModifiers & kEventFlagControl) != 0;
    const bool option = (m_receivedModifiers & kEventFlagOption) != 0;
    const bool shift = (m_receivedModifiers & kEventFlagShift) != 0;
    if (command && !control)
    {
        return true;
    }
    if (control && !option)
    {
        return true;
    }
    return shift && (keyCode == 48 || keyCode == 49);
}

void KeyInjectorSession::PostUnicode(std::uint16_t unicode)
{
    const auto source = Source();
    if (!source)
    {
        LogInjectorError(L"postUnicode:", L"Not part of transaction");
    }
    else
    {
        klplatform::KeyEvent event;
        event.keyCode = 0;
        event.isKeyDown = true;
        event.text = std::u16string(1, static_cast<char16_t>(unicode));
        source->Post(event);
    }
    PostKeyCode(0, false);
}

void KeyInjectorSession::PerformKeyCode(std::uint16_t keyCode, std::uint32_t modifierFlags,
                                        bool isDeadKey)
{
    PostKeyCode(keyCode, modifierFlags, true, isDeadKey);
    PostKeyCode(keyCode, modifierFlags, false, isDeadKey);
}

void KeyInjectorSession::PerformKeyCombination(const KeyCombination& combination)
{
    if (combination.deadKeyCode)
    {
        PerformKeyCode(*combination.deadKeyCode,
                       CarbonFlagsToEventFlags(combination.deadKeyModifierFlags), true);
    }
    PerformKeyCode(combination.keyCode, CarbonFlagsToEventFlags(combination.modifierFlags), false);
}

std::string KeyInjectorSession::StringForModifiers2(std::uint32_t flags)
{
    std::string text;
    text += (flags & kEventFlagShift) != 0 ? "S" : "-";
    text += "|";
    text += (flags & kEventFlagControl) != 0 ? "C" : "-";
    text += "|";
    text += (flags & kEventFlagOption) != 0 ? "O" : "-";
    text += "|";
    text += (flags & kEventFlagCommand) != 0 ? "C" : "-";
    return text;
}

}  // namespace klshared
