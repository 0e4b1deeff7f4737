/*
 * Carries out the login to a meeting for both sides. On the host a request is either answered with
 * the sealed session key or turned into a sub-session whose answer from the GUI is caught by a
 * filter; both ways meet in SendAuthenticationResult. On the participant the result is judged, its
 * key container is checked with keys that may arrive in a later callback, and
 * CompleteAuthentication then joins the session. The steps share m_session, and pending callbacks
 * hold this object weakly, so a step whose object has gone is dropped. The object must be owned by
 * a shared_ptr, since shared_from_this is used; m_mutex is taken for the map of sub-sessions.
 */
#include "network/securenetwork/meeting/MeetingAuthentication.h"

#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "core/system/AccessFlags.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/CCommand.h"
#include "core/wire/ipc/MeetingLoginNotices.h"
#include "crypto/keys/CryptoKey.h"
#include "crypto/legacy/CAESEncryption.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/securenetwork/binding/SecureNetwork.h"
#include "network/securenetwork/binding/SecureNetworkContext.h"
#include "network/securenetwork/meeting/MeetingAuthenticationCommands.h"
#include "network/securenetwork/meeting/MeetingInfo.h"
#include "network/securenetwork/meeting/SignedAndCryptedSessionKey.h"
#include "network/securenetwork/neighbours/MeetingAuthenticationSender.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/MemberCommandSignals.h"
#include "settings/store/ISettings.h"

namespace klnetwork
{

namespace
{
namespace authrequest = meetingauth::request;
namespace authresult = meetingauth::result;
namespace participantrequest = klhelper::meetinglogin::participantrequest;
namespace logincomplete = klhelper::meetinglogin::logincomplete;

// ReceivedCmdDataDirected reads a 2-byte length at offset 0, single bytes at 4 and 5 and an 8-byte
// identifier at 8 to 15. Sixteen bytes are therefore the least it can read without running past
// the data.
constexpr std::uint32_t kDirectedHeaderMinimum = 16;
// The participant identifier of a reply that leaves no sub-session to remove.
constexpr std::int64_t kNoSubSession = 0;
constexpr int kUdpCarrierType = 2;
constexpr int kUdpCarrierProducer = 1;

// The version 1 and version 3 senders work on a clone, so a partner key set for one machine is not
// set on the session's own encryption object. A null session key stays null, and the callers
// report that as a missing encryption.
std::shared_ptr<klhelper::CAESEncryption> CopyOf(
    const std::shared_ptr<klhelper::CAESEncryption>& encryption)
{
    return encryption ? std::static_pointer_cast<klhelper::CAESEncryption>(encryption->Clone())
                      : nullptr;
}

// The identifier is signed here but travels as an unsigned value. The cast keeps the bits, so -1
// goes out as 0xFFFFFFFFFFFFFFFF.
void AddParticipant(klhelper::BCommand& command, std::int64_t participant)
{
    klhelper::AddParamUInt64(command, authresult::kParamParticipant,
                             static_cast<std::uint64_t>(participant));
}
}  // namespace

// A null context is replaced by the default one, which is why the other methods use m_context
// without testing it.
MeetingAuthentication::MeetingAuthentication(KLSessionInformation& session,
                                             std::shared_ptr<SecureNetworkContext> context)
    : m_session(session), m_context(context ? std::move(context) : SecureNetworkContext::Default())
{
}

MeetingAuthentication::~MeetingAuthentication() = default;

std::size_t MeetingAuthentication::GetParticipantSessionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_participants.size();
}

// The result is a shared pointer copied under the lock, so a caller can go on using the
// sub-session even if RemoveParticipantSession takes it out of the map meanwhile. An unknown
// identifier gives null.
std::shared_ptr<KLSessionInformation> MeetingAuthentication::FindParticipantSession(
    std::int64_t participant) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_participants.find(participant);
    return found == m_participants.end() ? nullptr : found->second;
}

// --- Host.

void MeetingAuthentication::Received_RequestAuthentication(const klhelper::BCommand& command)
{
    // The state decides the path: an already admitted participant gets the key without asking the
    // GUI, kStateHostDecides opens a sub-session and asks, and other states are logged and left
    // unanswered. A missing machine, capability or state value reads as 0.
    const std::uint32_t machineID = command.GetParamUInt(authrequest::kParamMachineId).second;
    const std::int64_t participant = command.GetParamINT64(authrequest::kParamParticipant).second;
    const std::uint32_t flags = command.GetParamUInt(authrequest::kParamCapabilities).second;
    const std::uint32_t state = command.GetParamUInt(authrequest::kParamState).second;
    if (state == kResultAdmitted)
    {
        klhelper::BCommand answer(authresult::kType, meetingauth::kClass, nullptr);
        AddParticipant(answer, participant);
        // A session without a pseudo router counts as one whose router is inactive. On this mark
        // the participant stops its own pseudo router where it would otherwise start it.
        if (!m_session.pseudoRouter || !m_session.pseudoRouter->IsPseudoRouterActive())
        {
            klhelper::AddParamUInt8(answer, authresult::kParamHostRouterInactive, 1);
        }
        // No sub-session was made on this path, so the reply is bound with kNoSubSession and has
        // nothing to remove afterwards.
        SealSessionKey(machineID, flags, BindReply(answer, kNoSubSession));
        return;
    }
    if (state == kStateHostDecides)
    {
        // The sub-session is in the map and its filter connected before the GUI hears of the
        // request, so even an immediate answer finds both in place. Without a sub-session the GUI
        // is not asked.
        if (const auto subSession = CreateParticipantSession(participant, machineID, flags))
        {
            SendParticipantRequestToGUI(*subSession, machineID);
        }
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"MeetingAuthentication[%1%]::Received_RequestAuthentication("
                                      L"): unexpected authState = %2%") %
                      m_session.logNumber % state,
                  klhelper::LogLevelError);
}

// Packs the prepared answer and the sub-session's identifier into a function that needs just the
// sealed key bytes. The command is copied, because the keys may arrive after the caller's own
// command is gone. Empty key bytes are a valid argument and stand for a failed sealing.
MeetingAuthentication::ReplyFunction MeetingAuthentication::BindReply(
    const klhelper::BCommand& result, std::int64_t participant)
{
    std::weak_ptr<MeetingAuthentication> weak = shared_from_this();
    return [weak, result, participant](const klhelper::ByteArrayTuple& keyBytes)
    {
        if (const auto self = weak.lock())
        {
            self->SendAuthenticationResult(keyBytes, result, participant);
        }
    };
}

// Chooses the container by the participant's capabilities. With kFlagContainerV3 set the keys come
// from the secure network, otherwise the master is asked for the machine's public key and version
// 1 is used. Both ways hand the outcome, good or bad, to `reply`, provided the object still exists
// when the keys arrive.
void MeetingAuthentication::SealSessionKey(std::uint32_t machineID, std::uint32_t flags,
                                           ReplyFunction reply)
{
    std::weak_ptr<MeetingAuthentication> weak = shared_from_this();
    if ((flags & kFlagContainerV3) != 0)
    {
        GetSecureNetworkKeys(
            machineID,
            [weak, machineID, reply](const std::shared_ptr<klencrypt::CryptoKey>& pub,
                                     const std::shared_ptr<klencrypt::CryptoKey>& own)
            {
                if (const auto self = weak.lock())
                {
                    self->SendSignedAndCryptedSessionKeyV3(pub, own, machineID, reply);
                }
            });
        return;
    }
    const auto master = m_context->GetNeighbours().master;
    if (!master)
    {
        // Without a master a default response takes the place of its answer, so this case runs
        // through the same checks and still ends in `reply`.
        SendSignedAndCryptedSessionKeyV1(MasterKeyResponse(), machineID, reply);
        return;
    }
    master->RequestPublicKey(machineID,
                             [weak, machineID, reply](const MasterKeyResponse& answer)
                             {
                                 if (const auto self = weak.lock())
                                 {
                                     self->SendSignedAndCryptedSessionKeyV1(answer, machineID,
                                                                            reply);
                                 }
                             });
}

// Builds the session object that stands for one waiting participant. It shares the transport, OS
// session and interface target of this session but carries the participant's own identifier and
// machine. A missing session manager, or one that gives no session, results in null with nothing
// entered in the map.
std::shared_ptr<KLSessionInformation> MeetingAuthentication::CreateParticipantSession(
    std::int64_t participant, std::uint32_t machineID, std::uint32_t flags)
{
    const auto manager = m_context->GetNeighbours().sessionManager;
    const std::shared_ptr<KLSessionInformation> subSession =
        manager ? manager->CreateSessionInformation() : nullptr;
    if (!subSession)
    {
        return nullptr;
    }
    subSession->interfaceTarget = m_session.interfaceTarget;
    subSession->osSession = m_session.osSession;
    subSession->transportSession = m_session.transportSession;
    subSession->encryptionStatus = 2;
    subSession->participantIdentifier = klhelper::ParticipantIdentifier(participant);
    subSession->partnerID = machineID;
    subSession->partnerID2 = machineID;
    // A sender the manager has already provided is kept. Otherwise a new one is made on this
    // session's command sender, so that the answer takes the host's existing way out while having
    // a filter signal of its own.
    if (!subSession->meetingAuthenticationSender)
    {
        subSession->meetingAuthenticationSender =
            std::make_shared<MeetingAuthenticationSender>(m_session.commandSender);
    }
    std::weak_ptr<MeetingAuthentication> weak = shared_from_this();
    std::weak_ptr<KLSessionInformation> weakSub = subSession;
    // The sub-session owns the sender and the sender owns this signal, so a shared pointer to the
    // sub-session in the slot would form a cycle and keep it alive for good. The flags are
    // captured because the container version is chosen when the GUI's answer comes, long after the
    // request was read.
    subSession->meetingAuthenticationSender->GetFilterSignal().connect(
        [weak, weakSub, flags](klhelper::BCommand& command)
        {
            const auto self = weak.lock();
            return self && self->FilterMeetingLoginResponse(command, weakSub, flags);
        });
    // The lock covers just the map entry, not the calls to the manager and the signal above. A
    // request with an identifier that is already in the map replaces the earlier entry.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_participants[participant] = subSession;
    return subSession;
}

void MeetingAuthentication::SendParticipantRequestToGUI(KLSessionInformation& subSession,
                                                        std::uint32_t machineID)
{
    // The notice describes the request with values of the host session; just the machine number
    // belongs to the participant. The GUI's decision does not come back as a return value but
    // later, as a command that passes the sub-session's sender and its filter.
    klhelper::BCommand notice(participantrequest::kType, klhelper::meetinglogin::kClass, nullptr);
    klhelper::AddParamUInt32(notice, participantrequest::kParamMachineId, machineID);
    klhelper::AddParamUInt32(notice, participantrequest::kParamRequestValue1,
                             m_session.requestValues[0]);
    notice.AddParam(participantrequest::kParamSessionText, m_session.sessionText);
    klhelper::AddParamUInt32(notice, participantrequest::kParamRequestValue2,
                             m_session.requestValues[1]);
    klhelper::AddParamUInt32(notice, participantrequest::kParamRequestValue3,
                             m_session.requestValues[2]);
    klhelper::AddParamUInt32(notice, participantrequest::kParamRequestValue4,
                             m_session.requestValues[3]);
    klhelper::AddParamUInt32(notice, participantrequest::kParamConnectionMode,
                             m_session.connectionMode);
    klhelper::AddParamUInt8(notice, participantrequest::kParamMeeting, 1);
    // A session without a participant manager is reported as 0, the same as one whose manager is
    // in another mode.
    klhelper::AddParamUInt8(
        notice, participantrequest::kParamAllCapabilities,
        m_session.participantManager && m_session.participantManager->IsAllCapabilitiesMode() ? 1
                                                                                              : 0);
    if (const auto ipcNetwork = m_context->GetNeighbours().ipcNetwork)
    {
        const std::wstring text = ipcNetwork->TakePendingText(machineID, m_session.osSession);
        if (!text.empty())
        {
            // The parameter is left out when there is no text, so the notice carries no empty one.
            notice.AddParam(participantrequest::kParamPendingText, text);
        }
    }
    // The sub-session's own handler has precedence and this session's is the fallback. The
    // interface target is this session's in both cases, which CreateParticipantSession has copied
    // to the sub-session anyway.
    const auto& handler = subSession.ipcHandler ? subSession.ipcHandler : m_session.ipcHandler;
    if (handler)
    {
        handler->SendCommandToGUI(notice, m_session.interfaceTarget);
    }
}

// Looks at commands on their way through a sub-session's sender. It returns true when it has taken
// over the answer, which then goes out through SendAuthenticationResult once a key is sealed, and
// false when it has not: for other command types, a sub-session that has gone, and results other
// than kResultAdmitted.
bool MeetingAuthentication::FilterMeetingLoginResponse(
    klhelper::BCommand& command, const std::weak_ptr<KLSessionInformation>& weakSubSession,
    std::uint32_t flags)
{
    // This shared pointer keeps the sub-session alive to the end of the method, although
    // SendAuthenticationResult below removes it from the map and releases it while its own filter
    // is still running.
    const std::shared_ptr<KLSessionInformation> subSession = weakSubSession.lock();
    if (command.GetCommandType() != authresult::kType || !subSession)
    {
        return false;
    }
    const std::int64_t participant = subSession->participantIdentifier.ToInt64();
    // The identifier is added before the result is looked at, so a refusal carries it too.
    AddParticipant(command, participant);
    if (command.GetParamUInt(authresult::kParamResult).second != kResultAdmitted)
    {
        return false;
    }
    // A key brought along by the command selects version 2: the session key is sealed with that
    // key, and neither the master nor the secure network is asked. The whole exchange then ends
    // within this call.
    if (command.HasParam(authresult::kParamInterfaceKey))
    {
        const klhelper::ByteArrayTuple interfaceKey =
            command.GetParam(authresult::kParamInterfaceKey);
        // The same command becomes the answer to the participant. The key has to be taken out
        // first, or it would be sent along with the container it protects.
        command.RemoveParam(authresult::kParamInterfaceKey);
        klhelper::CAESEncryption temporary;
        temporary.SetEncryptionKey(interfaceKey.Data(), interfaceKey.Length());
        klhelper::ByteArrayTuple keyBytes;
        // When the session has no key, or sealing fails, keyBytes stays empty.
        // SendAuthenticationResult turns that into kResultAdmittedWithoutKey.
        if (m_session.sessionEncryption)
        {
            const auto container = CSignedAndCryptedSessionKeyV2::Create(
                *m_session.sessionEncryption, m_session.ownID, subSession->partnerID, temporary);
            if (container->GetState() == CSignedAndCryptedSessionKey::StateOk)
            {
                keyBytes = container->GetData();
            }
        }
        klhelper::Log(klhelper::LogFormat(L"MeetingAuthentication[%1%]::"
                                          L"FilterMeetingLoginResponse(): Send meeting sessionkey "
                                          L"V2 to %2%") %
                          m_session.logNumber % subSession->partnerID,
                      klhelper::LogLevelInfo);
        SendAuthenticationResult(keyBytes, command, participant);
        return true;
    }
    // Here the keys may come later, so the command and the identifier travel in the bound reply.
    // The identifier makes the reply remove the sub-session once the answer is out.
    SealSessionKey(subSession->partnerID, flags, BindReply(command, participant));
    return true;
}

// Reduces a sealed container to its bytes and logs the outcome under the calling method's name.
// The bytes are taken in StateOk alone; other states give an empty tuple, the sign of failure that
// the reply understands.
klhelper::ByteArrayTuple MeetingAuthentication::SealedBytes(
    const CSignedAndCryptedSessionKey& container, const wchar_t* method,
    std::uint32_t machineID) const
{
    if (container.GetState() == CSignedAndCryptedSessionKey::StateOk)
    {
        klhelper::Log(klhelper::LogFormat(L"MeetingAuthentication[%1%]::%2%(): Send meeting "
                                          L"sessionkey V%3% to %4%") %
                          m_session.logNumber % method % container.GetVersion() % machineID,
                      klhelper::LogLevelInfo);
        return container.GetData();
    }
    klhelper::Log(klhelper::LogFormat(L"MeetingAuthentication[%1%]::%2%(): Create failed, "
                                      L"GetState()=%3%") %
                      m_session.logNumber % method % container.GetState(),
                  klhelper::LogLevelError);
    return klhelper::ByteArrayTuple();
}

void MeetingAuthentication::SendSignedAndCryptedSessionKeyV1(const MasterKeyResponse& answer,
                                                             std::uint32_t machineID,
                                                             const ReplyFunction& reply)
{
    // Stays empty unless the last branch of the chain below is reached and succeeds. The failures
    // log their cause and fall through to the one `reply` at the end, so the participant gets an
    // answer in those cases as well.
    klhelper::ByteArrayTuple keyBytes;
    const auto fail = [this](const wchar_t* text)
    { klhelper::Log(klhelper::LogFormat(text) % m_session.logNumber, klhelper::LogLevelError); };
    if (answer.status != 1)
    {
        klhelper::Log(klhelper::LogFormat(L"MeetingAuthentication[%1%]::"
                                          L"SendSignedAndCryptedSessionKeyV1(): "
                                          L"GetPublicKeyResponse=%2%") %
                          m_session.logNumber % answer.status,
                      klhelper::LogLevelError);
    }
    else if (const auto encryption = CopyOf(m_session.sessionEncryption); !encryption)
    {
        fail(
            L"MeetingAuthentication[%1%]::SendSignedAndCryptedSessionKeyV1(): "
            L"SymmetricEncryption not set");
    }
    else if (!encryption->SetPartnerPublicKey(answer.key.Data(), answer.key.Length()))
    {
        fail(
            L"MeetingAuthentication[%1%]::SendSignedAndCryptedSessionKeyV1(): "
            L"SetPartnerPublicKey failed!");
    }
    else
    {
        // `encryption` was declared in the condition of an earlier branch and is still in scope
        // here. It is the clone, now holding the partner's public key beside the session key.
        keyBytes = SealedBytes(
            *CSignedAndCryptedSessionKeyV1::Create(*encryption, m_session.ownID, machineID),
            L"SendSignedAndCryptedSessionKeyV1", machineID);
    }
    reply(keyBytes);
}

// Does the same as the version 1 method with keys that arrive as a pair: the participant's public
// key and this machine's private key. The session key is looked at first, then both key pointers,
// as GetSecureNetworkKeys may pass null for them.
void MeetingAuthentication::SendSignedAndCryptedSessionKeyV3(
    const std::shared_ptr<klencrypt::CryptoKey>& publicKey,
    const std::shared_ptr<klencrypt::CryptoKey>& privateKey, std::uint32_t machineID,
    const ReplyFunction& reply)
{
    klhelper::ByteArrayTuple keyBytes;
    const auto encryption = CopyOf(m_session.sessionEncryption);
    if (!encryption)
    {
        klhelper::Log(klhelper::LogFormat(L"MeetingAuthentication[%1%]::"
                                          L"SendSignedAndCryptedSessionKeyV3(): "
                                          L"SymmetricEncryption not set") %
                          m_session.logNumber,
                      klhelper::LogLevelError);
    }
    else if (!publicKey || !privateKey)
    {
        klhelper::Log(klhelper::LogFormat(L"MeetingAuthentication[%1%]::"
                                          L"SendSignedAndCryptedSessionKeyV3(): key error") %
                          m_session.logNumber,
                      klhelper::LogLevelError);
    }
    else
    {
        keyBytes = SealedBytes(*CSignedAndCryptedSessionKeyV3::Create(
                                   *encryption, m_session.ownID, machineID, publicKey, privateKey),
                               L"SendSignedAndCryptedSessionKeyV3", machineID);
    }
    reply(keyBytes);
}

// Fetches two keys one after the other: first the public key of the machine, then, once that is
// there, this machine's private key. Host and participant both use it, for sealing and for
// checking a version 3 container.
void MeetingAuthentication::GetSecureNetworkKeys(std::uint32_t machineID, KeysCallback callback)
{
    auto network = std::make_shared<SecureNetwork>(m_context);
    // The callback captures `network`, since the local pointer ends with this method while the
    // lookup may still be pending.
    network->GetPublicKeyForMachine(
        machineID,
        [network, callback](const std::shared_ptr<klencrypt::CryptoKey>& publicKey)
        {
            if (!publicKey)
            {
                klhelper::Log(
                    L"CGatewaySession::GetSecureNetworkKeys_PublickeyCallback(): could "
                    L"not get public key",
                    klhelper::LogLevelError);
                // A missing public key is reported as a null pair and the private key is not asked
                // for. The receivers test both pointers before they use them.
                callback(nullptr, nullptr);
                return;
            }
            network->GetOwnPrivateKey(
                [publicKey, callback](const std::shared_ptr<klencrypt::CryptoKey>& privateKey)
                { callback(publicKey, privateKey); });
        });
}

// The last step on the host, for an answer with a key as well as without. `answer` is taken by
// value, so the parameters added here do not change the command held by the bound reply or by the
// filter.
void MeetingAuthentication::SendAuthenticationResult(const klhelper::ByteArrayTuple& keyBytes,
                                                     klhelper::BCommand answer,
                                                     std::int64_t participant)
{
    // The key bytes alone decide the result. A participant who was admitted, but for whom no
    // container could be sealed, is told kResultAdmittedWithoutKey.
    const std::uint32_t outcome = keyBytes.Empty() ? kResultAdmittedWithoutKey : kResultAdmitted;
    klhelper::AddParamUInt32(answer, authresult::kParamResult, outcome);
    if (!keyBytes.Empty())
    {
        answer.AddParam(authresult::kParamKeyContainer, keyBytes);
        // The participant checks the container against the machine that
        // sealed it: this one.
        if (!answer.HasParam(authresult::kParamSealingMachineId))
        {
            klhelper::AddParamUInt32(answer, authresult::kParamSealingMachineId, m_session.ownID);
        }
    }
    // The answer leaves through this session's sender and not through the sub-session's. There the
    // filter would see an admitted result again and start sealing anew.
    if (m_session.meetingAuthenticationSender)
    {
        m_session.meetingAuthenticationSender->Send(answer);
    }
    // An identifier equal to kNoSubSession, 0, leaves the map untouched. Otherwise the sub-session
    // has done its work once the answer is sent.
    if (participant != kNoSubSession)
    {
        RemoveParticipantSession(participant);
    }
    if (outcome == kResultAdmitted)
    {
        RequestUdpAfterLogin();
    }
}

// Takes the entry out under the lock and does the rest outside it. std::mutex is not recursive, so
// a manager that called back into this object while the lock was held would block. If two calls
// come for the same participant, the second finds no entry and returns, and the release happens
// once.
void MeetingAuthentication::RemoveParticipantSession(std::int64_t participant)
{
    std::shared_ptr<KLSessionInformation> subSession;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_participants.find(participant);
        if (found == m_participants.end())
        {
            return;
        }
        subSession = found->second;
        m_participants.erase(found);
    }
    if (subSession->meetingAuthenticationSender)
    {
        // The filter is disconnected before the sub-session is given back, so a later command
        // through its sender no longer reaches this object.
        subSession->meetingAuthenticationSender->GetFilterSignal().disconnect_all_slots();
    }
    if (const auto manager = m_context->GetNeighbours().sessionManager)
    {
        manager->ReleaseSessionInformation(subSession);
    }
}

// Works at most once: m_requestUdp is cleared at the end whether or not a carrier was requested.
// If, say, `useUDP` is off at the first admitted login, later logins return at the first test. A
// request needs an active pseudo router, the setting and a transport session that still exists.
void MeetingAuthentication::RequestUdpAfterLogin()
{
    if (!m_requestUdp)
    {
        return;
    }
    m_requestUdp = m_session.pseudoRouter && m_session.pseudoRouter->IsPseudoRouterActive();
    const auto settings = m_context->GetNeighbours().settings;
    if (m_requestUdp && settings && settings->GetBool(L"useUDP"))
    {
        if (const auto transport = m_session.transportSession.lock())
        {
            transport->RequestNewCarrier(kUdpCarrierType, kUdpCarrierProducer);
        }
    }
    m_requestUdp = false;
}

// --- Participant.

void MeetingAuthentication::SendStatus(std::uint32_t status)
{
    if (m_session.meetingInfo)
    {
        m_session.meetingInfo->SendStatusToGUI(status);
    }
}

// Asks the session control to end the session, giving a failed meeting login as the reason. Where
// a status is reported as well, SendStatus comes first, so the GUI is told why before the session
// closes.
void MeetingAuthentication::Close()
{
    if (m_session.sessionControl)
    {
        m_session.sessionControl->CloseSession(ISessionControl::kReasonMeetingLoginFailed);
    }
}

void MeetingAuthentication::Received_AuthenticationResult(const klhelper::BCommand& command)
{
    // Just kResultAdmitted goes on to the key. An organizer already in the meeting gets a status
    // of its own, and other results, kResultAdmittedWithoutKey among them, count as a failed
    // login.
    const std::uint32_t outcome = command.GetParamUInt(authresult::kParamResult).second;
    if (outcome == kResultOrganizerAlreadyInMeeting)
    {
        klhelper::Log(klhelper::LogFormat(L"MeetingAuthentication[%1%]::"
                                          L"Received_AuthenticationResult(): "
                                          L"OrganizerAlreadyInMeeting") %
                          m_session.logNumber,
                      klhelper::LogLevelInfo);
        SendStatus(MeetingInfo::StatusOrganizerAlreadyInMeeting);
        Close();
        return;
    }
    if (outcome != kResultAdmitted)
    {
        SendStatus(MeetingInfo::StatusLoginFailed);
        Close();
        return;
    }
    // Checking the key may have to wait for an answer from elsewhere. The partner's commands are
    // held from here until CompleteAuthentication has stored the login state and releases them as
    // its last step.
    if (m_session.directionControl)
    {
        m_session.directionControl->HoldPartnerCommands();
    }
    if (!command.HasParam(authresult::kParamKeyContainer))
    {
        auto encryption = std::make_shared<klhelper::CAESEncryption>();
        encryption->CreateNewKeys();
        m_session.sessionEncryption = encryption;
        CompleteAuthentication(true, command);
        return;
    }
    const std::uint32_t machineID = command.GetParamUInt(authresult::kParamSealingMachineId).second;
    const auto container = SignedAndCryptedSessionKey::FromBinaryData(
        command.GetParam(authresult::kParamKeyContainer));
    // StateLoaded says no more than that the bytes could be read as a container. Whether the key
    // in it is accepted is decided later by DecryptAndCheck, which has to bring the state to
    // StateOk.
    if (container->GetState() != CSignedAndCryptedSessionKey::StateLoaded)
    {
        klhelper::Log(klhelper::LogFormat(L"MeetingAuthentication[%1%]::"
                                          L"Received_AuthenticationResult(): FromBinaryData "
                                          L"state=%2%") %
                          m_session.logNumber % container->GetState(),
                      klhelper::LogLevelError);
        Close();
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"MeetingAuthentication[%1%]::Received_AuthenticationResult("
                                      L"): Received meeting sessionkey V%2% from %3%") %
                      m_session.logNumber % container->GetVersion() % machineID,
                  klhelper::LogLevelInfo);
    CheckReceivedSessionKey(machineID, container, command);
}

// Chooses by the container's own version where the checking keys come from: the master for version
// 1, the secure network for version 3. The container and the command are captured by value,
// because the answer may come after the caller has returned. Other versions end the login.
void MeetingAuthentication::CheckReceivedSessionKey(
    std::uint32_t machineID, const std::shared_ptr<CSignedAndCryptedSessionKey>& container,
    const klhelper::BCommand& command)
{
    std::weak_ptr<MeetingAuthentication> weak = shared_from_this();
    if (container->GetVersion() == 1)
    {
        const auto master = m_context->GetNeighbours().master;
        if (!master)
        {
            // As on the host, a default response replaces the answer of an absent master, so the
            // decision stays in one method.
            ReceivedSessionKeyV1(MasterKeyResponse(), machineID, container, command);
            return;
        }
        master->RequestSignatureKey(
            machineID,
            [weak, machineID, container, command](const MasterKeyResponse& answer)
            {
                if (const auto self = weak.lock())
                {
                    self->ReceivedSessionKeyV1(answer, machineID, container, command);
                }
            });
        return;
    }
    if (container->GetVersion() == 3)
    {
        GetSecureNetworkKeys(
            machineID,
            [weak, machineID, container, command](const std::shared_ptr<klencrypt::CryptoKey>& pub,
                                                  const std::shared_ptr<klencrypt::CryptoKey>& own)
            {
                if (const auto self = weak.lock())
                {
                    self->ReceivedSessionKeyV3(pub, own, machineID, container, command);
                }
            });
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"MeetingAuthentication[%1%]::Received_AuthenticationResult("
                                      L") : unknown key version = %2% ") %
                      m_session.logNumber % container->GetVersion(),
                  klhelper::LogLevelError);
    Close();
}

// Accepts the session key if the master gave a signature key, that key can be set, and the
// container passes its check against the sealing machine and this machine's own number. A failure
// at one of the three steps falls through to the single Close at the end.
void MeetingAuthentication::ReceivedSessionKeyV1(
    const MasterKeyResponse& answer, std::uint32_t machineID,
    const std::shared_ptr<CSignedAndCryptedSessionKey>& container, const klhelper::BCommand& result)
{
    if (answer.status == 1)
    {
        // A separate object holds the partner's signature key, so the session's encryption is
        // untouched until the check has succeeded.
        klhelper::CAESEncryption verifier;
        if (verifier.SetPartnerSignatureKey(answer.key.Data(), answer.key.Length()))
        {
            CSignedAndCryptedSessionKeyV1::DecryptAndCheck(*container, verifier, machineID,
                                                           m_session.ownID);
            if (container->GetState() == CSignedAndCryptedSessionKey::StateOk)
            {
                // The key is stored before the login completes, so the joining steps and the
                // released partner commands already find it in the session.
                m_session.sessionEncryption = container->GetKey();
                CompleteAuthentication(true, result);
                return;
            }
        }
    }
    Close();
}

void MeetingAuthentication::ReceivedSessionKeyV3(
    const std::shared_ptr<klencrypt::CryptoKey>& publicKey,
    const std::shared_ptr<klencrypt::CryptoKey>& privateKey, std::uint32_t machineID,
    const std::shared_ptr<CSignedAndCryptedSessionKey>& container, const klhelper::BCommand& result)
{
    // Both pointers are tested because GetSecureNetworkKeys reports a failed lookup as null. The
    // state is read after DecryptAndCheck, which leaves its verdict in the container.
    if (publicKey && privateKey)
    {
        CSignedAndCryptedSessionKeyV3::DecryptAndCheck(*container, publicKey, privateKey, machineID,
                                                       m_session.ownID);
        if (container->GetState() == CSignedAndCryptedSessionKey::StateOk)
        {
            m_session.sessionEncryption = container->GetKey();
            CompleteAuthentication(true, result);
            return;
        }
    }
    // A container that fails its check ends the login as in version 1.
    Close();
}

// Turns an accepted key into a joined session. The order matters: the interface target is settled
// first because it selects the branch below, the participant is registered next, and the GUI and
// the partner's held commands follow at the end. Steps that return false have already closed the
// session.
void MeetingAuthentication::CompleteAuthentication(bool succeeded, const klhelper::BCommand& answer)
{
    if (!succeeded)
    {
        Close();
        return;
    }
    const bool hostRouterInactive =
        answer.GetParamBool(authresult::kParamHostRouterInactive).second;
    const std::uint32_t accessFlags = answer.GetParamUInt(authresult::kParamAccessFlags).second;
    const bool allCapabilities =
        m_session.participantManager && m_session.participantManager->IsAllCapabilitiesMode();
    // After a successful choice the target is 2 with all capabilities or 4 without them. Both
    // satisfy the next condition, so a desktop session takes the first branch and does not go
    // through JoinWithAccessFlags.
    if (m_session.desktopSession && !ChooseDesktopInterface(allCapabilities))
    {
        // The session is closing: the login must not complete.
        return;
    }
    const auto& pseudoRouter = m_session.pseudoRouter;
    if (m_session.interfaceTarget == 4 || (m_session.interfaceTarget == 2 && allCapabilities))
    {
        if (pseudoRouter)
        {
            // The participant's router follows the host's: it is stopped when the host marked its
            // own as inactive and started when the mark is missing.
            if (hostRouterInactive)
            {
                pseudoRouter->StopPseudoRouter();
            }
            else
            {
                pseudoRouter->StartPseudoRouter();
            }
        }
        if (m_session.sessionControl)
        {
            m_session.sessionControl->RegisterLocalParticipant();
        }
    }
    else if (!JoinWithAccessFlags(answer, accessFlags))
    {
        return;
    }
    // The GUI receives the login values before the status that announces completion, and loggedIn
    // is set between the two, so it already holds when that status is sent.
    SendLoginCompleteToGUI();
    m_session.loggedIn = true;
    SendStatus(MeetingInfo::StatusLoginComplete);
    if (m_session.directionControl)
    {
        // Comes last, so that the commands held since Received_AuthenticationResult meet a session
        // that is logged in and has its key.
        m_session.directionControl->ReleasePartnerCommands();
    }
}

// Settles which interface a desktop session uses. With all capabilities the target is 2 and no
// desktop has to be started; otherwise it is 4 and a desktop is started in the session's OS
// session. False means that the failure has been reported and the session closed.
bool MeetingAuthentication::ChooseDesktopInterface(bool allCapabilities)
{
    if (allCapabilities)
    {
        m_session.interfaceTarget = 2;
        return true;
    }
    m_session.interfaceTarget = 4;
    const auto terminalServer = m_context->GetNeighbours().terminalServer;
    // An absent terminal server gives the same -1 as a failed start. The test below therefore
    // covers both, and terminalServer can be used without a further test after it.
    const int desktopSession =
        terminalServer ? terminalServer->StartDesktopInSession(m_session.osSession) : -1;
    if (desktopSession == -1)
    {
        SendStatus(MeetingInfo::StatusLoginFailed);
        Close();
        return false;
    }
    terminalServer->SetRemoteSessionFlag(desktopSession);
    return true;
}

bool MeetingAuthentication::JoinWithAccessFlags(const klhelper::BCommand& answer,
                                                std::uint32_t accessFlags)
{
    // The flags sent by the host are tested before anything else, so a refused participant is not
    // registered and its router and connection mode stay as they were.
    if (!klhelper::IsAccessAllowedByFlags(accessFlags, kRequiredAccessFlags))
    {
        SendStatus(MeetingInfo::StatusAccessRefused);
        Close();
        return false;
    }
    // On this path the local router is stopped whatever the host said about its own.
    if (m_session.pseudoRouter)
    {
        m_session.pseudoRouter->StopPseudoRouter();
    }
    if (m_session.sessionControl)
    {
        m_session.sessionControl->RegisterLocalParticipant();
        m_session.sessionControl->SetSessionTimeLimit(
            answer.GetParamUInt(authresult::kParamTimeLimit).second);
    }
    // A mode of 0 means that none is set yet, and the host's value is taken over; a mode already
    // set is kept. The cast keeps the low byte, so a received 0x102 would become 2.
    if (m_session.connectionMode == 0)
    {
        m_session.connectionMode =
            static_cast<std::uint8_t>(answer.GetParamUInt(authresult::kParamConnectionMode).second);
    }
    return true;
}

void MeetingAuthentication::SendLoginCompleteToGUI()
{
    klhelper::BCommand complete(logincomplete::kType, klhelper::meetinglogin::kClass, nullptr);
    klhelper::AddParamUInt32(complete, logincomplete::kParamLoginValue1, m_session.loginValues[0]);
    klhelper::AddParamUInt32(complete, logincomplete::kParamLoginValue2, m_session.loginValues[1]);
    klhelper::AddParamUInt32(complete, logincomplete::kParamLoginValue3, m_session.loginValues[2]);
    klhelper::AddParamUInt32(complete, logincomplete::kParamLoginValue4, m_session.loginValues[3]);
    // The first four login values are sent even when they are 0. The fifth is left out in that
    // case, so its absence tells the GUI that it is 0.
    if (m_session.loginValues[4] != 0)
    {
        klhelper::AddParamUInt32(complete, logincomplete::kParamLoginValue5,
                                 m_session.loginValues[4]);
    }
    complete.AddParam(logincomplete::kParamSessionIdentifier,
                      m_session.sessionIdentifier.ToString());
    klhelper::AddParamUInt8(complete, logincomplete::kParamMeeting, 1);
    complete.AddParam(logincomplete::kParamSessionText, m_session.sessionText);
    if (m_session.ipcHandler)
    {
        m_session.ipcHandler->SendCommandToGUI(complete, 0);
    }
}

// --- Directed data.

void MeetingAuthentication::ReceivedCmdDataDirected(const klhelper::CCommand& command)
{
    // Hands directed data to the receiver of this session or of one participant. The packet starts
    // with a header that states its own length; data shorter than the fixed fields is dropped
    // without a log entry.
    const std::uint32_t length = command.GetLength();
    if (length < kDirectedHeaderMinimum)
    {
        return;
    }
    const std::uint8_t* data = command.GetData();
    const std::uint32_t headerLength = klhelper::ReadLE16(data);
    // The header length comes from the packet itself and may exceed the data. Without this test
    // the subtraction further down would wrap around to a huge payload length. A packet of 40
    // bytes with a header length of 16 passes 24 bytes on.
    if (length < headerLength)
    {
        klhelper::Log(klhelper::LogFormat(L"MeetingAuthentication[%1%]::ReceivedCmdDataDirected(): "
                                          L"invalid len %2%") %
                          m_session.logNumber % length,
                      klhelper::LogLevelError);
        return;
    }
    const std::uint64_t remoteSessionID = klhelper::ReadLE64(data + 8);
    std::shared_ptr<ILegacyDataCmdReceiver> receiver = m_session.legacyDataReceiver;
    // An identifier of 0 addresses this session. Other values name a sub-session and are cast back
    // to the signed form that serves as the map's key. An unknown one is logged and the data
    // dropped, so it does not reach this session's receiver by mistake.
    if (remoteSessionID != 0)
    {
        const auto subSession = FindParticipantSession(static_cast<std::int64_t>(remoteSessionID));
        if (!subSession)
        {
            klhelper::Log(klhelper::LogFormat(L"MeetingAuthentication[%1%]::"
                                              L"ReceivedCmdDataDirected(): no commandhandler found "
                                              L"for remoteSessionID=%2%") %
                              m_session.logNumber % remoteSessionID,
                          klhelper::LogLevelError);
            return;
        }
        receiver = subSession->legacyDataReceiver;
    }
    // The local shared pointer keeps the receiver alive during the call, even if the sub-session
    // is removed meanwhile. Without a receiver the data is dropped. Payload begins after the
    // stated header length, and the header bytes at 4 and 5 go along as separate arguments.
    if (receiver)
    {
        receiver->AccumulateDirect(data + headerLength, length - headerLength, data[4] != 0,
                                   data[5]);
    }
}

}  // namespace klnetwork
