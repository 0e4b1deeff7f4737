#include "codec/keyboard/KeySender.h"

#include "core/wire/BCommand.h"

namespace klshared
{

KeySender::KeySender(PartnerOSQuery partnerOS) : m_partnerOS(std::move(partnerOS)) {}

KeySender::~KeySender()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slots.clear();
    m_inputAllowedCallback = nullptr;
}

void KeySender::SendVirtualKey(std::uint32_t virtualKey, std::int64_t windowNumber, bool isExtended,
                               bool isKeyDown)
{
    // Left and right Shift, Control and Alt travel as their common key with
    // the side in a parameter of its own.
    std::uint32_t folded = virtualKey;
    std::uint32_t specific = 0;
    switch (virtualKey & ~1u)
    {
        case 0xA2:
            folded = 0x11;
            specific = virtualKey;
            break;
        case 0xA4:
            folded = 0x12;
            specific = virtualKey;
            break;
        case 0xA0:
            folded = 0x10;
            specific = virtualKey;
            break;
        default:
            break;
    }
    klhelper::BCommand command(kKeyCommandType, 1u);
    command.AddParamUInt(kKeyParamVirtualKey, folded);
    const std::uint8_t extended = isExtended ? 1 : 0;
    command.AddParam(kKeyParamExtended, &extended, 1);
    const std::uint8_t keyUp = isKeyDown ? 0 : 1;
    command.AddParam(kKeyParamKeyUp, &keyUp, 1);
    if (specific != 0)
    {
        command.AddParamUInt(kKeyParamSpecificKey, specific);
    }
    Emit(command, windowNumber);
}

void KeySender::SendVirtualKey(std::uint32_t virtualKey, std::int64_t windowNumber, bool isExtended)
{
    SendVirtualKey(virtualKey, windowNumber, isExtended, true);
    SendVirtualKey(virtualKey, windowNumber, isExtended, false);
}

void KeySender::SendUnicode(std::uint16_t unicode, std::int64_t windowNumber)
{
    klhelper::BCommand command(kKeyCommandType, 1u);
    command.AddParamUInt(kKeyParamUnicode, unicode);
    Emit(command, windowNumber);
}

klhelper::BCommand KeySender::MakeResetCommand()
{
    klhelper::BCommand command(kKeyCommandType, 1u);
    command.AddParamUInt(kKeyParamReset, 1);
    return command;
}

bool KeySender::IsRemoteMachineWindows() const
{
    const std::optional<std::uint32_t> os = m_partnerOS ? m_partnerOS() : std::nullopt;
    return os && *os < 4096;
}

bool KeySender::IsRemoteMachineLinux() const
{
    const std::optional<std::uint32_t> os = m_partnerOS ? m_partnerOS() : std::nullopt;
    return os && *os == 32768;
}

bool KeySender::IsInputAllowed() const
{
    std::function<bool()> callback;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        callback = m_inputAllowedCallback;
    }
    return callback && callback();
}

void KeySender::SetSendKeySlot(SendKeySlot slot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slots.push_back(std::move(slot));
}

void KeySender::SetInputAllowedCallback(std::function<bool()> callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inputAllowedCallback = std::move(callback);
}

void KeySender::Emit(const klhelper::BCommand& command, std::int64_t windowNumber)
{
    std::vector<SendKeySlot> slots;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        slots = m_slots;
    }
    for (const SendKeySlot& slot : slots)
    {
        slot(command, windowNumber);
    }
}

}  // namespace klshared
