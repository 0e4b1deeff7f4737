/*
 * Judges ask-confirmation commands in both directions against the connection guard. An incoming
 * command passes the receiver's filter, where a true result ends it, and replies made here go out
 * through the sender, so they meet the outgoing filter too. That filter acts on an accepted
 * hand-over alone: it tries to register this session as host and rewrites the command in place
 * when that fails. The guard calls change the session's ticket, so an answer and the registration
 * behind it belong together.
 */
#include "network/sessions/guard/AskConfirmationWatcher.h"

#include <memory>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/guard/CConnectionGuard.h"
#include "network/sessions/guard/LocalConnectionGuard.h"
#include "network/sessions/members/BCommandClassHandler.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/members/KLCommandReceiver.h"
#include "network/sessions/members/MemberCommandSignals.h"
#include "network/sessions/registry/SessionSetup.h"
#include "network/sessions/registry/SessionTrackedSlot.h"
#include "transport/sessions/RemoteSession.h"

namespace klnetwork
{
namespace
{

// Parameters of the confirmation question and its answer.
constexpr std::uint8_t kParamKind = 1;
// Its absence is what makes a command a question; a stored 0 is still an answer, namely "no".
constexpr std::uint8_t kParamAnswer = 2;
constexpr std::uint8_t kParamConcerned = 3;
// Written here with the value 1 and together with a "no", so the receiver can tell a refusal by
// the network side from one by the user.
constexpr std::uint8_t kParamByNetwork = 4;

void SetAnswer(klhelper::BCommand& command, bool answer)
{
    const std::uint8_t value = answer ? 1 : 0;
    command.AddParam(kParamAnswer, &value, 1);
}

// An outgoing "yes" already carries the answer parameter, so turning it into a "no" rests on
// AddParam replacing the stored value.
void MarkRefusedByNetwork(klhelper::BCommand& command)
{
    SetAnswer(command, false);
    command.AddParamUInt(kParamByNetwork, 1);
}

}  // namespace

// The record's setup must exist by now. A receiver or sender that is not in it yet is skipped and
// not connected later.
void AskConfirmationWatcher::OnSessionCreated()
{
    KLSessionInformation& session = GetSession();
    SessionSetup& setup = *session.setup;
    if (setup.klCommandReceiver)
    {
        // The slot captures this, while the tracking follows the record, so the watcher has to
        // live as long as the record does.
        setup.klCommandReceiver->GetFilterSignal().connect(
            TrackedBySession(session, [this](klhelper::BCommand& command)
                             { return FilterIncomingAskConfirmation(command); }));
    }
    if (setup.klCommandSender)
    {
        setup.klCommandSender->GetFilterSignal().connect(
            TrackedBySession(session, [this](klhelper::BCommand& command)
                             { return ObserveOutgoingAskConfirmation(command); }));
    }
}

bool AskConfirmationWatcher::FilterIncomingAskConfirmation(klhelper::BCommand& command)
{
    if (command.GetCommandType() != kTypeAskConfirmation)
    {
        return false;
    }
    KLSessionInformation& session = GetSession();
    SessionSetup& setup = *session.setup;
    const std::uint32_t kind = command.GetParamUInt(kParamKind).second;
    const auto answer = command.GetParamBool(kParamAnswer);
    const bool isQuestion = answer.first == 0;
    const klhelper::ParticipantIdentifier concerned =
        klhelper::DeserializeParticipantIdentifier(command.GetParam(kParamConcerned));
    const klhelper::ParticipantIdentifier sender = command.GetParticipantIdentifier();

    // An incoming answer of this kind fails the question test, falls to the next check and is
    // passed on with false.
    if (kind == kChangeDirAskNetworkOnly && isQuestion)
    {
        klhelper::BCommand reply(kTypeAskConfirmation, sender);
        reply.AddParamUInt(kParamKind, kChangeDirAskNetworkOnly);
        SetAnswer(reply, true);
        // The "yes" is only provisional until the registration succeeds. A missing guard counts as
        // a refusal, and after a "yes" the session's ticket holds the remote control.
        if (!setup.localConnectionGuard ||
            !setup.localConnectionGuard->RegisterIncomingRemoteControl())
        {
            MarkRefusedByNetwork(reply);
        }
        klhelper::Log(L"DC: Received ChangeDirAskNetworkOnly", klhelper::LogLevelInfo);
        if (setup.klCommandSender)
        {
            // The reply runs through ObserveOutgoingAskConfirmation, which leaves it alone because
            // its kind is not the hand-over.
            setup.klCommandSender->ReceivedCommand(reply);
        }
        return true;
    }
    if (kind != kAllowPresenterHandOver)
    {
        return false;
    }
    if (!isQuestion)
    {
        // The partner accepted, so the meeting hosted here becomes a joined one. HostToJoined does
        // nothing for a ticket that is not hosting, and the answer still travels on.
        if (answer.second && setup.localConnectionGuard)
        {
            setup.localConnectionGuard->HostToJoined();
        }
        return false;
    }
    klhelper::Log(L"DC: Received AllowPresenterHandOver", klhelper::LogLevelInfo);
    if (!CConnectionGuard::GetInstance()->HasIncomingRemoteControl(
            static_cast<std::uint32_t>(session.osSession)))
    {
        // The interface asks the user.
        return false;
    }
    // A valid concerned participant wins over the sender: a question from A that names B is
    // refused towards B, one that names nobody towards A.
    const klhelper::ParticipantIdentifier addressee =
        concerned != klhelper::InvalidParticipantIdentifier ? concerned : sender;
    if (addressee == session.participantIdentifier)
    {
        if (setup.ipcHandler)
        {
            setup.ipcHandler->SendCommandToGUI(command, IPCHandler::kMaskInterface, false);
        }
        return true;
    }
    klhelper::BCommand refusal(kTypeAskConfirmation, addressee);
    refusal.AddParamUInt(kParamKind, kAllowPresenterHandOver);
    // The "no" also keeps the outgoing filter from treating this command as an accepted hand-over.
    MarkRefusedByNetwork(refusal);
    refusal.AddParam(kParamConcerned, klhelper::SerializeParticipantIdentifier(concerned));
    if (setup.klCommandSender)
    {
        setup.klCommandSender->ReceivedCommand(refusal);
    }
    return true;
}

bool AskConfirmationWatcher::ObserveOutgoingAskConfirmation(klhelper::BCommand& command)
{
    const auto answer = command.GetParamBool(kParamAnswer);
    // Questions, refusals and other kinds leave untouched; what remains is a "yes" to a hand-over.
    if (command.GetCommandType() != kTypeAskConfirmation ||
        command.GetParamUInt(kParamKind).second != kAllowPresenterHandOver || answer.first == 0 ||
        !answer.second)
    {
        return false;
    }
    KLSessionInformation& session = GetSession();
    SessionSetup& setup = *session.setup;
    const auto transport = setup.remoteSession.lock();
    // Used for the log lines alone, so an expired transport gives 0 and does not stop the check.
    const auto number = transport ? transport->GetObjectNumber() : 0;
    // This registers as well as tests: on success the session is booked as host before the "yes"
    // leaves.
    if (setup.localConnectionGuard && setup.localConnectionGuard->TrySetHostMeeting())
    {
        klhelper::Log(
            klhelper::LogFormat(L"AskConfirmationWatcher[%1%]::"
                                L"ObserveOutgoingAskConfirmation(): presenter handover ok") %
                number,
            klhelper::LogLevelVerbose);
        return false;
    }
    klhelper::Log(klhelper::LogFormat(L"AskConfirmationWatcher[%1%]::"
                                      L"ObserveOutgoingAskConfirmation(): !TrySetHostMeeting") %
                      number,
                  klhelper::LogLevelWarning);
    // The filter works on the command itself, so returning false afterwards sends the changed
    // answer.
    MarkRefusedByNetwork(command);
    if (klhelper::DeserializeParticipantIdentifier(command.GetParam(kParamConcerned)) ==
            session.participantIdentifier &&
        setup.ipcHandler)
    {
        // SendCommandToGUI stamps the session ID.
        setup.ipcHandler->SendCommandToGUI(command, IPCHandler::kMaskInterface, false);
    }
    return false;
}

}  // namespace klnetwork
