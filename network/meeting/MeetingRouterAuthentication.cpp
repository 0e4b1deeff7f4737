/*
 * Drives the password proof as a small loop around m_attempts and m_challenge. A received
 * challenge is stored first and is then answered at once, turned into a password request to the
 * interface, or made to end the session. A password typed later comes in through
 * Received_PasswordFromInterface and takes the same path as the automatic answer, so it is proved
 * against the challenge stored last. Password, salt and participant values come from the session's
 * setup, and no proof goes out without one.
 */
#include "network/meeting/MeetingRouterAuthentication.h"

#include "core/bytes/ByteArrayTuple.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "crypto/account/PasswordHashing.h"
#include "network/securenetwork/meeting/MeetingInfo.h"
#include "network/securenetwork/neighbours/MeetingAuthenticationSender.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/registry/SessionSetup.h"

namespace klnetwork
{
namespace
{
constexpr std::uint8_t kIpcClassSessionControl = 2;
namespace proof = meetingauth::proof;
}  // namespace

void MeetingRouterAuthentication::Received_RouterAuthentication(const klhelper::BCommand& command)
{
    KLSessionInformation& session = GetSession();
    m_challenge = command.GetParamUInt(meetingauth::challenge::kParamChallenge).second;
    if (m_attempts == 0)
    {
        // Without a setup nothing is sent, since SendRouterAuthentication returns early; the
        // challenge still counts as an attempt.
        SendRouterAuthentication(session.setup ? session.setup->outgoing.meetingPassword
                                               : std::wstring());
    }
    else if (klhelper::IsEditionPockethelp())
    {
        klhelper::Log(
            klhelper::LogFormat(L"MeetingRouterAuthentication[%1%]::"
                                L"Received_RouterAuthentication() Password was wrong in "
                                L"Pockethelp. Should not happend with MeetingPocketmeet!") %
                session.logNumber,
            klhelper::LogLevelError);
        Abort();
    }
    else if (session.sessionID != 0)
    {
        // The last proof was wrong: the user types the password again.
        klhelper::BCommand request(kIpcTypePassword, kIpcClassSessionControl, nullptr);
        request.AddParamUInt(klhelper::ipclink::ParamSessionId, session.sessionID);
        // m_attempts is raised only at the end, so here it counts the earlier challenges: at the
        // second challenge it is 1 and the parameter is left out, at the third it is 2 and the
        // parameter carries 1.
        if (m_attempts > 1)
        {
            request.AddParamUInt(kParamFailedAttempts, static_cast<std::uint32_t>(m_attempts - 1));
        }
        if (session.ipcHandler)
        {
            session.ipcHandler->SendCommandToGUI(request, IPCHandler::kMaskInterface);
        }
    }
    else
    {
        klhelper::Log(klhelper::LogFormat(L"MeetingRouterAuthentication[%1%]::"
                                          L"Received_RouterAuthentication() KLSession unknown, "
                                          L"aborting") %
                          session.logNumber,
                      klhelper::LogLevelWarning);
        Abort();
    }
    // Reached from every branch, also after Abort, so the automatic answer is given for the first
    // challenge only.
    ++m_attempts;
}

void MeetingRouterAuthentication::SendRouterAuthentication(const std::wstring& password)
{
    KLSessionInformation& session = GetSession();
    if (!session.setup)
    {
        return;
    }
    OutgoingSessionData& meeting = session.setup->outgoing;
    // Kept in the setup, so a typed password replaces the one the meeting was joined with.
    meeting.meetingPassword = password;
    // Each step's salt is the SHA-1 digest of a 32-bit value: the meeting's
    // salt, this machine's ID, the challenge.
    klhelper::ByteArrayTuple h1;
    klhelper::ByteArrayTuple h2;
    klhelper::ByteArrayTuple h3;
    // The rounds are chained, h1 feeding the second and h2 the third, so their order is part of
    // the proof. The length is set again before each round, which makes each one ask for 32
    // whatever the previous call left in it.
    std::uint32_t length = kProofLength;
    klhelper::HashPasswordPBKDF2(password, meeting.meetingSalt, h1, length);
    length = kProofLength;
    klhelper::HashPasswordPBKDF2(h1, session.ownID, h2, length);
    length = kProofLength;
    klhelper::HashPasswordPBKDF2(h2, m_challenge, h3, length);

    klhelper::BCommand answer(kTypeProof, kClassMeetingAuthentication, nullptr);
    answer.AddParam(proof::kParamProof, h3);
    // Zero stands for "no value" in the account and the partner value; the parameter is then left
    // out rather than sent as 0.
    if (meeting.accountID != 0)
    {
        answer.AddParamUInt(proof::kParamAccount, static_cast<std::uint32_t>(meeting.accountID));
    }
    if (meeting.meetingPartnerValue != 0)
    {
        answer.AddParamUInt(proof::kParamPartnerValue,
                            static_cast<std::uint32_t>(meeting.meetingPartnerValue));
    }
    answer.AddParamUInt(proof::kParamVersion, proof::kVersion);
    answer.AddParam(proof::kParamParticipant,
                    klhelper::SerializeParticipantIdentifier(session.participantIdentifier));
    answer.AddParam(proof::kParamDisplayName, meeting.participantName);
    answer.AddParamUInt(proof::kParamMeetingValue, meeting.meetingValue);
    answer.AddParam(proof::kParamMeetingBytes, meeting.meetingBytes);
    if (session.meetingAuthenticationSender)
    {
        session.meetingAuthenticationSender->Send(answer);
    }
}

void MeetingRouterAuthentication::Received_PasswordFromInterface(const klhelper::BCommand& command)
{
    const std::wstring password = command.GetParamString(kParamPassword).second;
    if (password.empty())
    {
        Abort();  // the user cancelled
        return;
    }
    SendRouterAuthentication(password);
}

void MeetingRouterAuthentication::Abort()
{
    KLSessionInformation& session = GetSession();
    if (session.meetingInfo)
    {
        // Reported before the session is closed, so the interface is told of the failed login
        // first.
        session.meetingInfo->SendStatusToGUI(MeetingInfo::StatusLoginFailed);
    }
    if (session.sessionControl)
    {
        session.sessionControl->CloseSession(kReasonAuthenticationFailed);
    }
}

}  // namespace klnetwork
