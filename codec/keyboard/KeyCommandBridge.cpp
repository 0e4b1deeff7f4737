#include "codec/keyboard/KeyCommandBridge.h"

#include <mutex>

#include "codec/keyboard/Keyboard.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "settings/records/RCAccessControl.h"

namespace klshared
{
namespace
{
std::mutex& KeyDispatchMutex()
{
    static std::mutex mutex;
    return mutex;
}
}  // namespace

PartnerRemoteControlAccess::PartnerRemoteControlAccess(PartnerQuery partner,
                                                       AccessQuery incomingAccess,
                                                       MeetingControlQuery canControlThisComputer)
    : m_partner(std::move(partner)),
      m_incomingAccess(std::move(incomingAccess)),
      m_canControlThisComputer(std::move(canControlThisComputer))
{
}

bool PartnerRemoteControlAccess::AllowsKeyInjection(const KeyCommandOrigin& origin) const
{
    if (origin.fromPlayback || !m_partner || !m_incomingAccess)
    {
        return false;
    }
    const std::optional<klhelper::ParticipantIdentifier> partner = m_partner();
    if (!partner || !(*partner == origin.sender))
    {
        return false;
    }
    if (m_incomingAccess().GetRemoteControl() != klclientbase::AccessAllowed)
    {
        return false;
    }
    return !m_canControlThisComputer || m_canControlThisComputer(origin.sender);
}

std::unique_ptr<KeyCommandBridge> KeyCommandBridge::Create(
    KeySender::PartnerOSQuery partnerOS, std::shared_ptr<KeyCommandAccess> access,
    std::shared_ptr<klplatform::KeyEventPoster> poster, bool promptUserIfCombinationsShouldBeSent)
{
    std::unique_ptr<KeyCommandBridge> bridge(new KeyCommandBridge());
    bridge->m_keySender = std::make_shared<KeySender>(std::move(partnerOS));
    bridge->m_keyboard = Keyboard::Create(bridge->m_keySender, std::move(poster),
                                          promptUserIfCombinationsShouldBeSent);
    bridge->m_access = std::move(access);
    return bridge;
}

KeyCommandBridge::~KeyCommandBridge() = default;

void KeyCommandBridge::SetSendKeySlot(KeySender::SendKeySlot slot)
{
    m_keySender->SetSendKeySlot(std::move(slot));
}

void KeyCommandBridge::SetInputAllowedCallback(std::function<bool()> callback)
{
    m_keySender->SetInputAllowedCallback(std::move(callback));
}

void KeyCommandBridge::ProcessKeyCommand(const klhelper::BCommand& command,
                                         const KeyCommandOrigin& origin)
{
    if (!m_access || !m_access->AllowsKeyInjection(origin))
    {
        if (m_access ? m_access->TakeFirstRefusal() : !m_refusalLogged.exchange(true))
        {
            klhelper::Log(klhelper::LogFormat(L"KeyCommandBridge: key commands from %1% are not "
                                              L"allowed to control this computer, dropped") %
                              origin.sender.ToInt64(),
                          klhelper::LogLevelWarning);
        }
        return;
    }
    std::lock_guard<std::mutex> lock(KeyDispatchMutex());
    const auto reset = command.GetParamUInt(kKeyParamReset);
    const auto unicode = command.GetParamUInt(kKeyParamUnicode);
    const auto virtualKey = command.GetParamUInt(kKeyParamVirtualKey);
    const auto specificKey = command.GetParamUInt(kKeyParamSpecificKey);
    const auto keyUp = command.GetParamBool(kKeyParamKeyUp);
    const auto extended = command.GetParamBool(kKeyParamExtended);
    if (reset.first == 4)
    {
        m_keyboard->ResetKeyboard();
    }
    else if (unicode.first == 4)
    {
        m_keyboard->ReceivedUnicode(static_cast<std::uint16_t>(unicode.second & 0xFFFF));
    }
    else if (keyUp.first == 1 && extended.first == 1)
    {
        KeyboardVirtualKeyCommand key;
        if (specificKey.first == 4)
        {
            key.virtualKey = specificKey.second;
        }
        else if (virtualKey.first == 4)
        {
            key.virtualKey = virtualKey.second;
        }
        else
        {
            return;
        }
        key.extendedFlag = extended.second;
        key.isKeyDown = !keyUp.second;
        m_keyboard->ReceivedVirtualKeyCommand(key);
    }
}

}  // namespace klshared
