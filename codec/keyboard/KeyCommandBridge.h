#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "codec/keyboard/KeySender.h"
#include "core/identity/ParticipantIdentifier.h"

namespace klhelper
{
class BCommand;
}
namespace klplatform
{
class KeyEventPoster;
}
namespace klclientbase
{
class RCAccessControl;
}

namespace klshared
{

class Keyboard;

// Where a received key command came from, as the session's router knows it.
struct KeyCommandOrigin
{
    klhelper::ParticipantIdentifier sender;
    // Commands read back from a recording: never injected.
    bool fromPlayback = false;
};

// Whether a received key command may type on this computer. The session
// answers it; a bridge without one refuses everything.
class KeyCommandAccess
{
public:
    virtual ~KeyCommandAccess() = default;
    virtual bool AllowsKeyInjection(const KeyCommandOrigin& origin) const = 0;
    // True for the first refusal only: the bridges that share one check (the
    // remote screens of one session) log a refusal once between them.
    bool TakeFirstRefusal() { return !m_refusalLogged.exchange(true); }

private:
    std::atomic<bool> m_refusalLogged{false};
};

// The rule of incoming sessions: the sender is the session's partner and
// this computer's incoming access control allows remote control (in
// meetings the participant's right to control this computer as well).
// Each question is asked when a command arrives, so later changes count.
class PartnerRemoteControlAccess : public KeyCommandAccess
{
public:
    using PartnerQuery = std::function<std::optional<klhelper::ParticipantIdentifier>()>;
    using AccessQuery = std::function<klclientbase::RCAccessControl()>;
    // Empty outside meetings.
    using MeetingControlQuery = std::function<bool(const klhelper::ParticipantIdentifier&)>;

    PartnerRemoteControlAccess(PartnerQuery partner, AccessQuery incomingAccess,
                               MeetingControlQuery canControlThisComputer = {});
    bool AllowsKeyInjection(const KeyCommandOrigin& origin) const override;

private:
    PartnerQuery m_partner;
    AccessQuery m_incomingAccess;
    MeetingControlQuery m_canControlThisComputer;
};

// The keyboard objects of one remote screen: the keyboard and its key
// sender, the path of outgoing key commands and the dispatch of received
// ones. Received commands are dispatched on the session's command thread;
// dispatches of all bridges of the process are serialised.
class KeyCommandBridge
{
public:
    static std::unique_ptr<KeyCommandBridge> Create(
        KeySender::PartnerOSQuery partnerOS, std::shared_ptr<KeyCommandAccess> access,
        std::shared_ptr<klplatform::KeyEventPoster> poster = nullptr,
        bool promptUserIfCombinationsShouldBeSent = true);
    ~KeyCommandBridge();

    Keyboard& GetKeyboard() { return *m_keyboard; }
    void SetSendKeySlot(KeySender::SendKeySlot slot);
    void SetInputAllowedCallback(std::function<bool()> callback);

    // A key command from the partner: a reset, one character or one key.
    // Refused (logged once per access check, or per bridge without one)
    // unless the access check allows it.
    void ProcessKeyCommand(const klhelper::BCommand& command, const KeyCommandOrigin& origin);

private:
    KeyCommandBridge() = default;

    std::shared_ptr<KeySender> m_keySender;
    std::shared_ptr<Keyboard> m_keyboard;
    std::shared_ptr<KeyCommandAccess> m_access;
    std::atomic<bool> m_refusalLogged{false};
};

}  // namespace klshared
