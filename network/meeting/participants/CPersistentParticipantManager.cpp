/*
 * Keeps the participant state of one session in step between the meeting, the local processes and
 * the meeting router. Commands from the meeting pass several filters in HandleMeetingCommand
 * before they change the state, while those of local processes go straight to the update. One
 * participant's manager, the admin PM, confirms changes for everyone; the other managers send
 * theirs to it. Local processes first get the whole state and then single changes, and they wait
 * until the state is complete. The recursive m_mutex guards the members here, so methods that hold
 * it may call each other.
 */
#include "network/meeting/participants/CPersistentParticipantManager.h"

#include <cwctype>

#include <boost/format.hpp>
#include <boost/signals2/signal.hpp>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "network/meeting/ForwardedMeetingCommands.h"
#include "network/meeting/MeetingCommandSender.h"
#include "network/meeting/MeetingCommands.h"
#include "network/meeting/participants/ParticipantNameRegistry.h"
#include "network/securenetwork/meeting/MeetingAuthenticationCommands.h"
#include "network/securenetwork/neighbours/MeetingAuthenticationSender.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/members/MemberCommandSignals.h"
#include "network/sessions/registry/SessionSetup.h"
#include "participants/AccessControlCommandHelpers.h"
#include "participants/CParticipant.h"

namespace klnetwork
{
namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

// Parameters of the participant-manager commands and the others sent here.
constexpr std::uint8_t kPpmParamRights = 17;
constexpr std::uint8_t kPpmParamAccessControl = 103;
constexpr std::uint8_t kPpmParamSyncState = 180;
constexpr std::uint8_t kPpmParamAdmin = 170;
constexpr std::uint8_t kPpmParamProfile = 1;
constexpr std::uint8_t kPpmParamProfileVersion = 2;

constexpr std::uint8_t kPpmClassSession = 2;
constexpr std::uint8_t kPpmClassKL = 4;
constexpr std::uint8_t kPpmTypeSyncStart = 17;
constexpr std::uint8_t kPpmTypeProfile = 28;
constexpr std::uint8_t kPpmTypePendingDecision = 13;
// The one meeting setting type that OnMeetingSettingChanged passes on to the router.
constexpr std::uint32_t kPpmSettingRouter = 5;
// Serves both as the value handed to the base class on construction and as the state value that
// tells a receiving manager that its synchronisation is complete.
constexpr std::uint32_t kPpmSyncComplete = 2;
constexpr std::uint32_t kPpmLocalRoles = 6;
constexpr std::uint32_t kPpmLocalFeatureLevel = 25;
constexpr int kPpmLocalAccessMode = 3;

void AddIdentifier(BCommand& command, std::uint8_t number, const ParticipantIdentifier& id)
{
    command.AddParam(number, klhelper::SerializeParticipantIdentifier(id));
}

ParticipantIdentifier ReadIdentifier(const BCommand& command, std::uint8_t number)
{
    return klhelper::DeserializeParticipantIdentifier(command.GetParam(number));
}

// Gives 0 unless the state is a 32-bit value. The callers treat 0 as no state:
// ValidateAndDistributeCommand refuses such a command, and the checks on meeting commands do not
// take it for a confirmed one.
std::uint32_t StateOf(const BCommand& command)
{
    const auto state =
        command.GetParamUInt(klclientbase::CParticipantManagerBase::kParamDistribution);
    return state.first == 4 ? state.second : 0;
}

// Empty text counts as blank, since the loop then finds nothing that speaks against it.
bool IsBlank(const std::wstring& text)
{
    for (const wchar_t character : text)
    {
        if (!std::iswspace(static_cast<wint_t>(character)))
        {
            return false;
        }
    }
    return true;
}

// Class-8 command 13, both ways: the router's pending participant, and the
// admin PM's decision back (only the action and the participant).
constexpr std::uint8_t kRouterPendingAction = 100;
constexpr std::uint8_t kRouterPendingParticipant = 101;
constexpr std::uint8_t kRouterPendingName = 102;
constexpr std::uint8_t kRouterPending103 = 103;
constexpr std::uint8_t kRouterPendingAccountID = 104;
constexpr std::uint8_t kRouterPendingPicture = 105;

// Why the router's pending participant cannot be taken, or null. Every
// parameter present must have its width: a default read in place of a
// malformed value would add or decide for a participant nobody named.
const wchar_t* PendingFromRouterFault(const BCommand& command)
{
    // An action of 0 is refused along with a missing or wrongly sized one, so the callers can use
    // the value without a further check.
    const auto action = command.GetParamUInt(kRouterPendingAction);
    if (action.first != 4 || action.second == 0)
    {
        return L"no 32-bit action";
    }
    // The identifier that stands for all participants is refused too, because an entry in the
    // pending list has to name one participant.
    const ParticipantIdentifier participant = ReadIdentifier(command, kRouterPendingParticipant);
    if (!CPersistentParticipantManager::IsValidIdentifier(participant) ||
        participant == CPersistentParticipantManager::kAllParticipants)
    {
        return L"no valid participant";
    }
    if (command.HasParam(kRouterPendingName))
    {
        const klhelper::ByteArrayTuple name = command.GetParam(kRouterPendingName);
        // The length is in bytes and includes the two zero bytes of the terminator. "Ab" takes 2 *
        // 2 + 2 = 6 bytes and passes, and a lone terminator of 2 bytes passes as an empty name; 5
        // bytes, or 4 bytes without a final zero character, are refused. The length is tested
        // first, so the two reads at the end stay inside the array.
        if (name.Length() < 2 || name.Length() % 2 != 0 || name.Data()[name.Length() - 1] != 0 ||
            name.Data()[name.Length() - 2] != 0)
        {
            return L"the name is no terminated UTF-16 text";
        }
    }
    // Both parameters may be absent. Only one that is present with another width than four bytes
    // is a fault.
    for (const std::uint8_t number : {kRouterPending103, kRouterPendingAccountID})
    {
        if (command.HasParam(number) && command.GetParamUInt(number).first != 4)
        {
            return L"parameter 103 or 104 is not 32-bit";
        }
    }
    return nullptr;
}

// The object's address as a decimal number, which tells the managers of several sessions apart in
// the log.
std::wstring AddressText(const void* address)
{
    return std::to_wstring(reinterpret_cast<std::uintptr_t>(address));
}
}  // namespace

// Used as the target of confirmed commands that go to the whole meeting.
const ParticipantIdentifier CPersistentParticipantManager::kAllParticipants(-1, 0xFFFFFFFFU);

CPersistentParticipantManager::CPersistentParticipantManager(KLSessionInformation& session)
    : CParticipantManagerBase(kSyncComplete),
      KLSessionInformationMember(session),
      m_adminPM(klhelper::InvalidParticipantIdentifier)
{
    SetRCAccessControl(
        klclientbase::RCAccessControl(klclientbase::RCAccessControl::kFullAccessProfile), 0);
    // The callback captures the bare this pointer, so the connection has to end before the manager
    // does. From here on a change in the pending list reaches OnPendingParticipantChanged, which
    // passes it to the router when this manager is the admin PM.
    m_pendingConnection = GetPendingParticipants().ConnectChanged(
        [this](const ParticipantIdentifier& participant,
               klhelper::PendingParticipantChangeEnums::Action action)
        { OnPendingParticipantChanged(participant, static_cast<std::uint32_t>(action)); });
}

CPersistentParticipantManager::~CPersistentParticipantManager() = default;

void CPersistentParticipantManager::OnSessionCreated()
{
    KLSessionInformation& session = GetSession();
    // An identifier that is already set wins over the session's. If the session has none yet
    // either, nothing is stored and OwnIdentifier looks at the session again on each call.
    if (!IsValidIdentifier(GetMyParticipantIdentifier()) &&
        IsValidIdentifier(session.participantIdentifier))
    {
        SetMyParticipantIdentifier(session.participantIdentifier);
    }
    if (session.setup && session.setup->ipcHandler)
    {
        // From here on commands of local processes reach OnGuiCommand. Without a setup or its IPC
        // handler no connection is made.
        m_guiConnection = session.setup->ipcHandler->GetMeetingFilter().connect(
            [this](BCommand& command) { return OnGuiCommand(command); });
    }
}

// --- Session values.

bool CPersistentParticipantManager::PartnerCanMeetingCommands() const
{
    const auto& setup = GetSession().setup;
    return setup && setup->partnerCanMeetingCommands.load();
}

std::uint32_t CPersistentParticipantManager::SessionId() const
{
    return GetSession().sessionID;
}

ParticipantIdentifier CPersistentParticipantManager::OwnIdentifier() const
{
    // Falls back to the session's identifier while the base class has none. The result can still
    // be invalid early in a session, so callers that depend on it check it with IsValidIdentifier.
    const ParticipantIdentifier own = GetMyParticipantIdentifier();
    return IsValidIdentifier(own) ? own : GetSession().participantIdentifier;
}

std::uint32_t CPersistentParticipantManager::GetRoleBits() const
{
    return GetParticipant(OwnIdentifier()).GetRoles();
}

std::uint32_t CPersistentParticipantManager::GetSubscribers() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_subscribers;
}

bool CPersistentParticipantManager::IsAdminPM() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The validity test is needed because both identifiers can be invalid early in a session. A
    // plain comparison could then find them equal and make this manager the admin PM before anyone
    // was nominated.
    return IsValidIdentifier(m_adminPM) && OwnIdentifier() == m_adminPM;
}

ParticipantIdentifier CPersistentParticipantManager::GetAdminPM() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_adminPM;
}

bool CPersistentParticipantManager::IsReady() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_ready;
}

void CPersistentParticipantManager::SetJoinMode(std::uint8_t mode)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_joinMode = mode;
}

std::int32_t CPersistentParticipantManager::GetJoinMode() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_joinMode;
}

// --- Sending.

void CPersistentParticipantManager::SendToDestinations(BCommand command, std::uint32_t destinations)
{
    KLSessionInformation& session = GetSession();
    // kToMeeting is compared as a whole value and selects the meeting; other values are a mask of
    // local process types. A command whose target is the own participant is dropped here, so
    // synchronising the own identifier with the meeting sends nothing. It is also dropped when the
    // partner does not take meeting commands or there is no sender.
    if (destinations == kToMeeting)
    {
        const ParticipantIdentifier target = ReadIdentifier(command, meetingcommand::kParamTarget);
        if (target != OwnIdentifier() && PartnerCanMeetingCommands() && session.setup &&
            session.setup->meetingCommandSender)
        {
            session.setup->meetingCommandSender->ReceivedCommand(command);
        }
        return;
    }
    // Local processes need the session ID to tell which session the command belongs to, so it is
    // added on this path and not on the one to the meeting.
    command.AddParamUInt(klhelper::ipclink::ParamSessionId, SessionId());
    if (session.ipcHandler)
    {
        session.ipcHandler->SendCommandToGUI(command, destinations);
    }
}

void CPersistentParticipantManager::ForwardToSubscribers(const BCommand& command)
{
    // The mask is read under the lock in GetSubscribers, but the sending happens after that lock
    // is released. A mask of 0 means that no local process has been synchronised, and the command
    // goes no further.
    const std::uint32_t subscribers = GetSubscribers();
    if (subscribers != 0)
    {
        SendToDestinations(command, subscribers);
    }
}

void CPersistentParticipantManager::SendMeetingCommand(const std::shared_ptr<BCommand>& command)
{
    const auto& setup = GetSession().setup;
    // Drops the command without a log entry when it is null, when the partner does not take
    // meeting commands, or when there is no sender. Unlike SendToDestinations it does not look at
    // the target.
    if (!command || !PartnerCanMeetingCommands() || !setup || !setup->meetingCommandSender)
    {
        return;
    }
    // The sender gets a copy, so the command shared with the caller stays as it was.
    BCommand copy = *command;
    setup->meetingCommandSender->ReceivedCommand(copy);
}

void CPersistentParticipantManager::ForwardCommand(const BCommand& command, std::uint32_t)
{
    // The network side is where commands are passed on to: nothing further
    // to hand them to but the meeting.
    SendMeetingCommand(std::make_shared<BCommand>(command));
}

void CPersistentParticipantManager::SendToMeetingAuthentication(const BCommand& command)
{
    KLSessionInformation& session = GetSession();
    if (session.meetingAuthenticationSender)
    {
        session.meetingAuthenticationSender->Send(command);
    }
}

// --- Local processes.

void CPersistentParticipantManager::StartSynchronisations(std::uint32_t destinations)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A request made before the state is complete is only noted. The masks add up: requests for 1
    // and 4 wait as 5 and are later served by a single Synchronize(5). Test and note share one
    // lock, so m_ready cannot change between them and leave a request behind.
    if (m_ready)
    {
        Synchronize(destinations);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CPersistentParticipantManager::StartSynchronisations: "
                                      L"m_toUpdateDestinations |= %1%, %2%") %
                      destinations % AddressText(this),
                  klhelper::LogLevelVerbose);
    m_toUpdateDestinations |= destinations;
}

void CPersistentParticipantManager::Synchronize(std::uint32_t destinations)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    klhelper::Log(klhelper::LogFormat(L"CPersistentParticipantManager::Synchronize: -start- "
                                      L"subscr=%1%, klSession=%2%, %3%") %
                      destinations % SessionId() % AddressText(this),
                  klhelper::LogLevelVerbose);
    // The order matters: the whole state, then the completion, and only then the bits in
    // m_subscribers. A process that is new to the mask therefore gets no forwarded change before
    // the state that the change applies to. The lock is held throughout, so another thread that
    // asks for the subscribers waits until the mask is complete.
    SendSynchronisationState(OwnIdentifier(), destinations);
    SendPMSynchronizationComplete(destinations, SessionId());
    m_subscribers |= destinations;
    klhelper::Log(klhelper::LogFormat(L"CPersistentParticipantManager::Synchronize: -end- "
                                      L"subscr=%1%, klSession=%2%, %3%") %
                      m_subscribers % SessionId() % AddressText(this),
                  klhelper::LogLevelVerbose);
}

void CPersistentParticipantManager::SendPMSynchronizationComplete(std::uint32_t destinations,
                                                                  std::uint32_t sessionId)
{
    BCommand complete(meetingcommand::kSynchronizationComplete, meetingcommand::kClass, nullptr);
    complete.AddParamUInt(meetingcommand::kParamResult, 0);
    complete.AddParamUInt(klhelper::ipclink::ParamSessionId, sessionId);
    SendToDestinations(complete, destinations);
    klhelper::Log(klhelper::LogFormat(L"CPersistentParticipantManager::"
                                      L"SendPMSynchronizationComplete %1%") %
                      AddressText(this),
                  klhelper::LogLevelInfo);
}

void CPersistentParticipantManager::RemoveSubscriberProcess(std::uint32_t processType)
{
    klhelper::Log(klhelper::LogFormat(L"CPersistentParticipantManager::RemoveSubscriberProcess: "
                                      L"process type=%1%") %
                      processType,
                  klhelper::LogLevelVerbose);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Clears just the bits given: removing 4 from a mask of 5 leaves 1, and removing a type that
    // is not subscribed changes nothing.
    m_subscribers &= ~processType;
}

void CPersistentParticipantManager::SendStateItem(BCommand command,
                                                  const ParticipantIdentifier& target,
                                                  std::uint32_t state, std::uint32_t destinations)
{
    // Each state item carries its state, a result of 0 and its target. The target decides in
    // SendToDestinations whether an item for the meeting goes out at all; for local processes it
    // is simply carried along.
    command.AddParamUInt(kParamDistribution, state);
    command.AddParamUInt(meetingcommand::kParamResult, 0);
    AddIdentifier(command, meetingcommand::kParamTarget, target);
    SendToDestinations(command, destinations);
}

void CPersistentParticipantManager::SendSynchronisationState(const ParticipantIdentifier& target,
                                                             std::uint32_t destinations)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // One method serves two receivers. A joining participant gets the nomination of the admin PM,
    // the interaction defaults and a closing manager state. Local processes get a start command,
    // the registered streams and the access control profile instead. The participants, settings,
    // default name, mode flags and pending participants go to both.
    const bool toMeeting = destinations == kToMeeting;
    const ParticipantIdentifier own = OwnIdentifier();
    if (toMeeting)
    {
        // The nomination goes first because the receiving manager accepts confirmed items only
        // from an admin PM it knows. Items that came before it would have to wait in the
        // receiver's held list, which has a limit.
        BCommand nomination = BuildManagerCommand(kSubTypeAdmin);
        AddIdentifier(nomination, kPpmParamAdmin, own);
        SendStateItem(nomination, target, kConfirmed, destinations);
        SendStateItem(BuildInteractionDefaultsCommand(GetInteractionDefaults()), target, kMadeHere,
                      destinations);
    }
    else
    {
        BCommand start(kPpmTypeSyncStart, kPpmClassSession, nullptr);
        start.AddParamUInt(klhelper::ipclink::ParamSessionId, SessionId());
        SendToDestinations(start, destinations);
    }
    // The own participant's record first, then the others ascending.
    if (HasParticipant(own))
    {
        SendStateItem(BuildParticipantRecord(own, GetParticipant(own)), target, kConfirmed,
                      destinations);
    }
    for (const ParticipantIdentifier& participant : GetParticipantIdentifiers())
    {
        if (participant != own)
        {
            SendStateItem(BuildParticipantRecord(participant, GetParticipant(participant)), target,
                          kConfirmed, destinations);
        }
    }
    if (!toMeeting)
    {
        // A copy of the table is walked, so sending does not depend on the stream table staying
        // unchanged meanwhile.
        for (const auto& [streamID, entry] : CopyRegisteredStreams())
        {
            SendStream(entry.stream, entry.subscribers, destinations, SessionId());
        }
    }
    for (BCommand& item : BuildStateCommands())
    {
        // Read before the item is moved into SendStateItem, since the item must not be used after
        // that. Meeting access control goes out as kMadeHere and the other items as kConfirmed; at
        // a receiving manager, IsAcceptableFromMeeting ties only the confirmed ones to the admin
        // PM.
        const bool accessControl =
            item.GetParamUChar(kParamSubType).second == kSubTypeMeetingAccessControl;
        SendStateItem(std::move(item), target, accessControl ? kMadeHere : kConfirmed,
                      destinations);
    }
    for (BCommand& setting : BuildMeetingSettingCommands())
    {
        SendStateItem(std::move(setting), target, kConfirmed, destinations);
    }
    SendStateItem(BuildDefaultNameCommand(GetDefaultParticipantNameFormat(),
                                          GetDefaultParticipantNameCounter()),
                  target, kConfirmed, destinations);
    if (!toMeeting)
    {
        SendAccessControlProfile(destinations);
    }
    SendStateItem(BuildModeFlagsCommand(GetModeFlags()), target, kConfirmed, destinations);
    for (BCommand& pending : GetPendingParticipants().GetPendingAddCommands())
    {
        // These commands are sent as the pending list built them, with just the target added. They
        // do not pass through SendStateItem, so no state or result is set here.
        AddIdentifier(pending, meetingcommand::kParamTarget, target);
        SendToDestinations(pending, destinations);
    }
    if (toMeeting)
    {
        // Has to stay the last item. On receiving it the other manager marks itself ready in
        // HandleManagerStateCommand and at once synchronises its waiting local processes, which
        // would miss whatever came afterwards.
        BCommand complete = BuildManagerCommand(kSubTypeManagerState);
        complete.AddParamUInt(kPpmParamSyncState, kPpmSyncComplete);
        SendStateItem(complete, target, kConfirmed, destinations);
    }
}

// Describes an existing stream as if it had just been registered and subscribed: one registration,
// then one subscription for each subscriber, so a stream with three subscribers gives four
// commands. The registration must come first because the subscriptions refer to the stream only by
// its ID. The results are 0, as in the other state items.
void CPersistentParticipantManager::SendStream(
    const klhelper::DataStream& stream,
    const klclientbase::CParticipantManagerBase::ParticipantSet& subscribers,
    std::uint32_t destinations, std::uint32_t sessionId)
{
    BCommand command(meetingcommand::kRegisterStream, meetingcommand::kClass, nullptr);
    AddIdentifier(command, meetingcommand::kParamSource, stream.source);
    command.AddParamUInt(meetingcommand::kParamStreamId, stream.streamID);
    using namespace meetingcommand::registerstream;
    command.AddParamUInt(kParamStreamType, stream.streamType);
    klhelper::AddParamUInt64(command, kParamRequiredFeatures, stream.requiredFeatures);
    klhelper::AddParamUInt8(command, kParamPriority, stream.priority);
    klhelper::AddParamUInt8(command, kParamProperty102, stream.property102 ? 1 : 0);
    klhelper::AddParamUInt8(command, kParamPrivate, stream.privateStream ? 1 : 0);
    klhelper::AddParamUInt8(command, kParamYieldsCongestion, stream.cached ? 1 : 0);
    command.AddParamUInt(kParamSlot, stream.value108);
    // The stream record keeps no value of parameter 240.
    klhelper::AddParamUInt8(command, kParamProperty240, 0);
    command.AddParamUInt(meetingcommand::kParamResult, 0);
    command.AddParamUInt(klhelper::ipclink::ParamSessionId, sessionId);
    // Only a stream that was registered in answer to a request carries the request ID; 0 means
    // there was none.
    if (stream.answeredRequestID != 0)
    {
        command.AddParamUInt(BCommand::kParamRequestId, stream.answeredRequestID);
    }
    SendToDestinations(command, destinations);
    for (const ParticipantIdentifier& subscriber : subscribers)
    {
        BCommand subscribed(meetingcommand::kSubscribeStream, meetingcommand::kClass, nullptr);
        AddIdentifier(subscribed, meetingcommand::kParamSource, subscriber);
        subscribed.AddParamUInt(meetingcommand::kParamStreamId, stream.streamID);
        klhelper::AddParamUInt8(subscribed, meetingcommand::subscribestream::kParamSubscribe, 1);
        subscribed.AddParamUInt(meetingcommand::kParamResult, 0);
        subscribed.AddParamUInt(klhelper::ipclink::ParamSessionId, sessionId);
        SendToDestinations(subscribed, destinations);
    }
}

void CPersistentParticipantManager::SendAccessControlProfile(std::uint32_t destinations)
{
    // The profile is a complete command of its own, serialised into one parameter of the command
    // that is sent, with the access control level beside it. ApplyAccessControlCommand unpacks the
    // same layout, so the two methods have to change together.
    BCommand profile(klclientbase::KLCommandAccessControlHelper::kCommandType, kPpmClassKL,
                     nullptr);
    profile.AddParamUInt(BCommand::kParamRouting, 2);
    klclientbase::KLCommandAccessControlHelper::ApplyAccessControlToKLCommand(
        GetStoredRCAccessControl(), profile);
    BCommand command(kPpmTypeProfile, kPpmClassSession, nullptr);
    command.AddParam(kPpmParamProfile, profile.Serialize());
    command.AddParamUInt(kPpmParamProfileVersion,
                         static_cast<std::uint32_t>(GetStoredRCAccessControlLevel()));
    SendToDestinations(command, destinations);
}

// --- Validation and distribution.

bool CPersistentParticipantManager::ValidateAndDistributeCommand(BCommand& command)
{
    // Gives false when the command has no usable state, or when a new change has no admin PM to go
    // to; local subscribers then hear nothing. A change that is not confirmed yet is either
    // confirmed here and sent to the whole meeting, or passed to the admin PM. One that is already
    // confirmed goes only to the local subscribers.
    const std::uint32_t state = StateOf(command);
    if (state == 0)
    {
        klhelper::Log(
            L"CPersistentParticipantManager::ValidateAndDistributeCommand command with "
            L"invalid state received",
            klhelper::LogLevelWarning);
        return false;
    }
    if (state == kMadeHere || state == kSentToAdministrator)
    {
        const ParticipantIdentifier admin = GetAdminPM();
        if (IsAdminPM())
        {
            // The new state is written into the caller's command, so the caller and the local
            // subscribers see the change as confirmed. Target and source concern the meeting only
            // and are therefore set on a copy.
            command.AddParamUInt(kParamDistribution, kConfirmed);
            auto copy = std::make_shared<BCommand>(command);
            AddIdentifier(*copy, meetingcommand::kParamTarget, kAllParticipants);
            AddIdentifier(*copy, meetingcommand::kParamSource, OwnIdentifier());
            SendMeetingCommand(copy);
        }
        else
        {
            // Without a known admin PM nobody could confirm the change, so it is given up before
            // the command is altered.
            if (!IsValidIdentifier(admin))
            {
                return false;
            }
            // The caller's command takes this state too, so local subscribers can tell that the
            // change still waits for the admin PM.
            command.AddParamUInt(kParamDistribution, kSentToAdministrator);
            auto copy = std::make_shared<BCommand>(command);
            AddIdentifier(*copy, meetingcommand::kParamTarget, admin);
            AddIdentifier(*copy, meetingcommand::kParamSource, OwnIdentifier());
            SendMeetingCommand(copy);
        }
    }
    command.AddParamUInt(klhelper::ipclink::ParamSessionId, SessionId());
    ForwardToSubscribers(command);
    return true;
}

bool CPersistentParticipantManager::IsAcceptableFromMeeting(const BCommand& command) const
{
    const ParticipantIdentifier sender = ReadIdentifier(command, meetingcommand::kParamSource);
    const auto subType = command.GetParamUChar(kParamSubType);
    // A nomination counts only if the sender names itself: participant 7 may nominate 7 but not 9.
    // It is tested ahead of the state because it is what makes the admin PM known, so it cannot
    // depend on one.
    if (subType.first == 1 && subType.second == kSubTypeAdmin)
    {
        return IsValidIdentifier(sender) && ReadIdentifier(command, kPpmParamAdmin) == sender;
    }
    // A confirmed change has to come from the admin PM, and none is accepted while that is
    // unknown. Changes in other states pass whoever sent them, since they are requests that
    // ValidateAndDistributeCommand still has to route.
    if (StateOf(command) == kConfirmed)
    {
        const ParticipantIdentifier admin = GetAdminPM();
        return IsValidIdentifier(admin) && sender == admin;
    }
    return true;
}

bool CPersistentParticipantManager::ClaimsOwnIdentifier(const BCommand& command)
{
    // Commands of other types are not checked for their source here and go on to the next step in
    // HandleMeetingCommand.
    if (!klasiolib::IsForwardedMeetingCommand(command.GetCommandType()))
    {
        return false;
    }
    const ParticipantIdentifier own = OwnIdentifier();
    // While the own identifier is invalid there is nothing to compare with, so the command is let
    // through.
    if (!IsValidIdentifier(own) || ReadIdentifier(command, meetingcommand::kParamSource) != own)
    {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Only the first such command is logged, so repeated ones cannot fill the log; the later ones
    // are refused all the same.
    if (!m_ownIdentifierClaimed)
    {
        m_ownIdentifierClaimed = true;
        klhelper::Log(klhelper::LogFormat(L"CPersistentParticipantManager::HandleMeetingCommand(): "
                                          L"command type %1% from the meeting claims the own "
                                          L"participant %2%, refused (and any further ones)") %
                          static_cast<int>(command.GetCommandType()) % own.ToInt64(),
                      klhelper::LogLevelWarning);
    }
    return true;
}

bool CPersistentParticipantManager::HoldUntilAdminKnown(const BCommand& command)
{
    const auto subType = command.GetParamUChar(kParamSubType);
    // True means that the command has been dealt with, whether held or dropped, and that the
    // caller must stop. Nominations are never held, because a nomination is what ends the waiting;
    // changes that are not confirmed do not depend on a known admin PM and pass as well.
    if (StateOf(command) != kConfirmed || (subType.first == 1 && subType.second == kSubTypeAdmin))
    {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (IsValidIdentifier(m_adminPM))
    {
        return false;
    }
    // The limit keeps the list from growing without end if no admin PM shows up. Once it is full,
    // further changes are dropped, and the first of them writes the one log entry until
    // ApplyHeldBeforeAdmin empties the list.
    if (m_heldBeforeAdmin.size() < kMaxHeldBeforeAdmin)
    {
        m_heldBeforeAdmin.push_back(command);
    }
    else if (!m_heldBeforeAdminFull)
    {
        m_heldBeforeAdminFull = true;
        klhelper::Log(klhelper::LogFormat(L"CPersistentParticipantManager::HandleMeetingCommand(): "
                                          L"%1% confirmed changes wait for the admin pm, further "
                                          L"ones dropped") %
                          kMaxHeldBeforeAdmin,
                      klhelper::LogLevelWarning);
    }
    return true;
}

void CPersistentParticipantManager::ApplyHeldBeforeAdmin()
{
    std::vector<BCommand> held;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!IsValidIdentifier(m_adminPM))
        {
            return;
        }
        // Swapping empties the member before anything is applied, so a nested call finds no
        // command to apply a second time. It also lets the commands be applied after this method's
        // lock is released, in the order they arrived.
        held.swap(m_heldBeforeAdmin);
        m_heldBeforeAdminFull = false;
    }
    for (const BCommand& command : held)
    {
        // Each command is checked again, now against the admin PM that has become known. Those
        // that came from another sender are refused at this point.
        ApplyFromMeeting(command);
    }
}

void CPersistentParticipantManager::ApplyFromMeeting(const BCommand& command)
{
    if (!IsAcceptableFromMeeting(command))
    {
        klhelper::Log(klhelper::LogFormat(L"CPersistentParticipantManager::HandleMeetingCommand(): "
                                          L"sub-type %1% state %2% from %3% not accepted (admin "
                                          L"pm %4%)") %
                          static_cast<int>(command.GetParamUChar(kParamSubType).second) %
                          StateOf(command) %
                          ReadIdentifier(command, meetingcommand::kParamSource).ToInt64() %
                          GetAdminPM().ToInt64(),
                      klhelper::LogLevelWarning);
        return;
    }
    UpdateManagerByCommand(command);
}

void CPersistentParticipantManager::HandleMeetingCommand(const BCommand& command)
{
    // The order of the tests is part of the rule: first the refusal of commands that claim the own
    // participant, then the forwarding of other command types, then the wait for an admin PM. Only
    // manager commands that pass all three reach ApplyFromMeeting and its check of the sender.
    if (ClaimsOwnIdentifier(command))
    {
        return;
    }
    if (command.GetCommandType() != kCommandType)
    {
        // Other meeting commands do not change this manager's state; they only go on to the local
        // processes that have been synchronised.
        ForwardToSubscribers(command);
        return;
    }
    if (HoldUntilAdminKnown(command))
    {
        return;
    }
    ApplyFromMeeting(command);
}

bool CPersistentParticipantManager::OnGuiCommand(BCommand& command)
{
    // False leaves other command types to whoever else handles them. Manager commands of local
    // processes go to the update without the sender checks that commands from the meeting have to
    // pass.
    if (command.GetCommandType() != kCommandType)
    {
        return false;
    }
    UpdateManagerByCommand(command);
    return true;
}

// --- Participants and the admin PM.

std::uint32_t CPersistentParticipantManager::AddParticipant(const BCommand& command)
{
    // The admin PM does the real work of a join: it names the newcomer, creates its record and
    // sends it the state. Another manager at most remembers the join until an admin PM is known.
    klhelper::CParticipant participant(command);
    const ParticipantIdentifier identifier = participant.GetParticipantIdentifier();
    klhelper::Log(klhelper::LogFormat(L"CPersistentParticipantManager::AddParticipant: %1% "
                                      L"type=%2% name=%3%") %
                      identifier.ToInt64() % participant.GetRoles() % participant.GetName(),
                  klhelper::LogLevelInfo);
    const ParticipantIdentifier own = OwnIdentifier();
    const bool isOwn = identifier == own;
    // Must run before the IsAdminPM test below. NominateAdmin sets m_adminPM before it returns, so
    // an own organiser who joins while no admin PM is known goes on through the admin branch in
    // this same call.
    if (!IsValidIdentifier(GetAdminPM()) && isOwn && participant.IsOrganizer())
    {
        NominateAdmin(own);
        try
        {
            SetInteractionDefaults(klclientbase::CInteractionDefaults(kPpmParamRights, command));
        }
        catch (const klhelper::CException& exception)
        {
            // Interaction defaults that cannot be read are logged only; the nomination stands and
            // the join goes on.
            klhelper::LogException(L"CPersistentParticipantManager::AddParticipant", exception);
        }
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The first other participant settles an undecided session as a meeting, after which
        // InitLocalParticipants does nothing. In a local session the mode is set before the
        // partner is added, so it stays local.
        if (!isOwn && m_joinMode == kJoinUndecided)
        {
            m_joinMode = kJoinMeeting;
        }
    }
    if (!IsAdminPM())
    {
        // Joins of others are kept only while no admin PM is known, because this manager may still
        // take that part and then has to handle them. If another admin PM is known, nothing is
        // kept.
        if (!isOwn && !IsValidIdentifier(GetAdminPM()))
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            m_joinsBeforeAdmin.push_back(command);
        }
        return kDone;
    }
    klhelper::Log(klhelper::LogFormat(L"CPersistentParticipantManager as admin add new "
                                      L"participant %1% (ID %2%) with role %3%") %
                      participant.GetName() % identifier.ToInt64() % participant.GetRoles(),
                  klhelper::LogLevelVerbose);
    // A repeated join ends here, so a known participant does not use up another default name or
    // get its record and access control set anew.
    if (HasParticipant(identifier))
    {
        return kDone;
    }
    // Done before the update, so that the record already carries the name.
    GiveDefaultNameIfBlank(participant);
    const std::uint32_t result = SendParticipantUpdate(identifier, participant);
    if (command.HasParam(kPpmParamAccessControl))
    {
        SetMeetingAccessControl(
            identifier, klclientbase::MeetingAccessControl(kPpmParamAccessControl, command));
    }
    if (isOwn)
    {
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            m_ready = true;
        }
        // Applied before the waiting processes are served, so that the state they receive already
        // includes these settings.
        ApplyDefaultMeetingSettings();
        // The state is complete: local processes that asked before get it
        // now (without this, a supporter whose manager administers the
        // session never synchronised its interface).
        ServeWaitingSynchronisations();
    }
    // Gives the newcomer the whole state. For the own participant nothing goes out, because
    // SendToDestinations drops commands targeted at it.
    SendSynchronisationState(identifier, kToMeeting);
    if (isOwn)
    {
        AddJoinsBeforeAdmin();
    }
    return result;
}

void CPersistentParticipantManager::GiveDefaultNameIfBlank(klhelper::CParticipant& participant)
{
    const std::wstring format = GetDefaultParticipantNameFormat();
    if (IsBlank(participant.GetName()) && !format.empty())
    {
        // The counter is stored before the name is built. With a counter of 2 and the format
        // "Guest %1%" the participant becomes "Guest 3" and the next one "Guest 4". A format that
        // throws still uses up its number; the name then stays blank and the join goes on.
        const std::uint32_t counter = GetDefaultParticipantNameCounter() + 1;
        SetDefaultParticipantName(format, counter);
        try
        {
            participant.SetName(boost::str(boost::wformat(format) % counter));
        }
        catch (const std::exception& exception)
        {
            klhelper::LogException(
                L"CPersistentParticipantManager :Bad format in defaultName string", exception);
        }
    }
}

void CPersistentParticipantManager::AddJoinsBeforeAdmin()
{
    // Those that joined while no admin PM was known get their state now.
    std::vector<BCommand> early;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The list is emptied before the loop because AddParticipant can append to
        // m_joinsBeforeAdmin itself; walking the member directly could then break the iteration.
        early.swap(m_joinsBeforeAdmin);
    }
    for (const BCommand& join : early)
    {
        AddParticipant(join);
    }
}

std::uint32_t CPersistentParticipantManager::AddOrUpdateParticipant(const BCommand& received)
{
    // Only the admin PM makes names unique. If several managers did so, the same participant could
    // end up under different names.
    if (!IsAdminPM())
    {
        return CParticipantManagerBase::AddOrUpdateParticipant(received);
    }
    BCommand record = received;
    const ParticipantIdentifier identifier =
        ReadIdentifier(record, ParticipantNameRegistry::kParamParticipant);
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Collecting the names and choosing a free one happen under one lock, so two records
        // handled at the same time cannot both be checked against the same set of names.
        m_names.MakeNameUnique(record, CollectNames());
    }
    const std::uint32_t result = CParticipantManagerBase::AddOrUpdateParticipant(record);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The lock is not held during the base class call above. The name is released only after that
    // call, when CollectNames can find it in the participant's record.
    m_names.ReleaseName(identifier);
    return result;
}

ParticipantNameRegistry::NameMap CPersistentParticipantManager::CollectNames() const
{
    ParticipantNameRegistry::NameMap names;
    for (const ParticipantIdentifier& participant : GetParticipantIdentifiers())
    {
        names.emplace(participant, GetParticipant(participant).GetName());
    }
    return names;
}

std::uint32_t CPersistentParticipantManager::RemoveParticipant(
    const ParticipantIdentifier& participant)
{
    klhelper::Log(klhelper::LogFormat(L"CPersistentParticipantManager::RemoveParticipant: %1%") %
                      participant.ToInt64(),
                  klhelper::LogLevelInfo);
    // Removed before the admin PM is replaced, so that ResolveAdminConflict no longer counts the
    // participant who left as a candidate.
    const std::uint32_t result = CParticipantManagerBase::RemoveParticipant(participant);
    bool wasAdmin = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Only the decision is made under the lock; the flag lets the new nomination, which sends
        // commands, run after it is released.
        if (IsValidIdentifier(m_adminPM) && m_adminPM == participant)
        {
            m_adminPM = klhelper::InvalidParticipantIdentifier;
            wasAdmin = true;
        }
    }
    if (wasAdmin)
    {
        ResolveAdminConflict();
    }
    return result;
}

int CPersistentParticipantManager::NominateSelfAsAdmin()
{
    klhelper::Log(L"The PersistentParticipantManager has been nominated as admin pm",
                  klhelper::LogLevelVerbose);
    NominateAdmin(OwnIdentifier());
    return 1;
}

int CPersistentParticipantManager::NominateAdmin(const ParticipantIdentifier& admin)
{
    BCommand nomination = BuildManagerCommand(kSubTypeAdmin);
    AddIdentifier(nomination, kPpmParamAdmin, admin);
    // An own nomination takes the same path as a received one, so storing, distributing and
    // applying the held changes exist only once.
    HandleAdminCommand(nomination);
    return 2;
}

std::uint32_t CPersistentParticipantManager::HandleAdminCommand(const BCommand& received)
{
    const ParticipantIdentifier nominated = ReadIdentifier(received, kPpmParamAdmin);
    // While this manager is the admin PM it does not simply take over another nomination.
    // ResolveAdminConflict decides whether to answer with an own one; that names the own
    // participant and so does not enter this branch again.
    if (IsAdminPM() && nominated != OwnIdentifier())
    {
        ResolveAdminConflict();
        return kDone;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Set before the two calls below, since both depend on it: ValidateAndDistributeCommand
        // uses it to choose between confirming and passing on, and ApplyHeldBeforeAdmin returns at
        // once while it is invalid.
        m_adminPM = nominated;
    }
    // A copy, because distributing can change the state and adds the session ID.
    BCommand command = received;
    ValidateAndDistributeCommand(command);
    ApplyHeldBeforeAdmin();
    return kDone;
}

void CPersistentParticipantManager::ResolveAdminConflict()
{
    const ParticipantIdentifier own = OwnIdentifier();
    // The organiser with the highest identifier takes the part. With organisers 10, 20 and 30, the
    // managers of 10 and 20 find a higher one and return, while that of 30 nominates itself.
    // Managers that know the same participants thus agree without asking each other.
    if (!IsParticipantOrganizer(own))
    {
        return;
    }
    for (const ParticipantIdentifier& participant : GetParticipantIdentifiers())
    {
        if (own < participant && IsParticipantOrganizer(participant))
        {
            return;
        }
    }
    NominateSelfAsAdmin();
}

std::uint32_t CPersistentParticipantManager::HandleManagerStateCommand(const BCommand& command)
{
    const auto state = command.GetParamUInt(kPpmParamSyncState);
    // Other values, or a value of another width, leave the manager as it was and are still
    // reported as done. Ready and the serving of waiting processes share one lock, so no new
    // request comes between them.
    if (state.first == 4 && state.second == kPpmSyncComplete)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_ready = true;
        ServeWaitingSynchronisations();
    }
    return kDone;
}

void CPersistentParticipantManager::ServeWaitingSynchronisations()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_toUpdateDestinations != 0)
    {
        // The mask is cleared before Synchronize runs, so a second call finds 0 and does not send
        // the same state again.
        const std::uint32_t destinations = m_toUpdateDestinations;
        m_toUpdateDestinations = 0;
        Synchronize(destinations);
    }
}

// Sets up a session without meeting routing, where no meeting command announces the participants.
// Both records are made here and go through AddParticipant like real joins, the own one first.
void CPersistentParticipantManager::InitLocalParticipants(std::uint32_t sessionId,
                                                          const klhelper::CParticipant& partner)
{
    KLSessionInformation& session = GetSession();
    // Checked before the join mode is set, so a call that comes too early can be repeated once the
    // identifier is there.
    if (!IsValidIdentifier(OwnIdentifier()))
    {
        klhelper::Log(klhelper::LogFormat(L"CPersistentParticipantManager::InitLocalParticipants()"
                                          L": session %1% has no participant identifier yet") %
                          sessionId,
                      klhelper::LogLevelError);
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Test and change under one lock let this run once. It also does nothing when another
        // participant has joined already, since the session then counts as a meeting.
        if (m_joinMode != kJoinUndecided)
        {
            return;
        }
        m_joinMode = kJoinLocal;
    }
    if (!IsValidIdentifier(GetMyParticipantIdentifier()))
    {
        SetMyParticipantIdentifier(session.participantIdentifier);
    }
    // Without a setup the name is empty, and GiveDefaultNameIfBlank may supply one while the
    // participant is added.
    const std::wstring ownName =
        session.setup ? session.setup->outgoing.participantName : std::wstring();
    const klhelper::CParticipant own(OwnIdentifier(), kPpmLocalRoles, ownName, std::nullopt, true,
                                     2, BuildSupportedStreamFeatures(), kPpmLocalFeatureLevel, "");
    BCommand ownCommand(meetingcommand::kAddParticipant, meetingcommand::kClass, nullptr);
    own.WriteToCommand(ownCommand);
    ownCommand.AddParamUInt(meetingcommand::kParamResult, 0);
    ownCommand.AddParamUInt(klhelper::CParticipant::kRecordFeatureLevel, kPpmLocalFeatureLevel);
    klclientbase::MeetingAccessControl(kPpmLocalAccessMode)
        .WriteToBCommand(kPpmParamAccessControl, ownCommand);
    AddParticipant(ownCommand);
    // Has to come before the partner is added: AddParticipant creates the record of another
    // participant only when this manager is the admin PM.
    NominateSelfAsAdmin();

    BCommand partnerCommand(meetingcommand::kAddParticipant, meetingcommand::kClass, nullptr);
    partner.WriteToCommand(partnerCommand);
    partnerCommand.AddParamUInt(meetingcommand::kParamResult, 0);
    klclientbase::MeetingAccessControl(kPpmLocalAccessMode)
        .WriteToBCommand(kPpmParamAccessControl, partnerCommand);
    AddParticipant(partnerCommand);
    klhelper::Log(klhelper::LogFormat(L"CPersistentParticipantManager::InitLocalParticipants(): "
                                      L"session %1%, partner %2% \"%3%\"") %
                      sessionId % partner.GetParticipantIdentifier().ToInt64() % partner.GetName(),
                  klhelper::LogLevelVerbose);

    // Does nothing if adding the own participant has already served the waiting processes, because
    // the mask is then 0.
    ServeWaitingSynchronisations();
}

// --- Access control, settings and pending participants.

klclientbase::RCAccessControl CPersistentParticipantManager::GetRCAccessControl() const
{
    return GetStoredRCAccessControl();
}

std::uint32_t CPersistentParticipantManager::GetAccessValue(std::uint32_t subject) const
{
    return static_cast<std::uint32_t>(
        GetStoredRCAccessControl().getAccess(static_cast<int>(subject)));
}

void CPersistentParticipantManager::ApplyAccessControlCommand(const BCommand& command)
{
    const klhelper::ByteArrayTuple carried = command.GetParam(kPpmParamProfile);
    // A missing profile, or below an inner command of another type, leaves the stored access
    // control as it is.
    if (carried.Length() == 0)
    {
        return;
    }
    const BCommand inner = BCommand::FromBuffer(carried);
    if (inner.GetCommandType() != klclientbase::KLCommandAccessControlHelper::kCommandType)
    {
        return;
    }
    // The values of the inner command are laid over the full access profile, not over the record
    // stored so far.
    klclientbase::RCAccessControl record(klclientbase::RCAccessControl::kFullAccessProfile);
    klclientbase::KLCommandAccessControlHelper::ApplyAccessControlFromKLCommand(record, inner);
    SetRCAccessControl(record, command.GetParamInt(kPpmParamProfileVersion).second);
}

void CPersistentParticipantManager::OnMeetingSettingChanged(std::uint32_t type, bool value)
{
    // Only the admin PM tells the router, so a change that every manager sees is not reported by
    // each of them.
    if (type != kPpmSettingRouter || !IsAdminPM())
    {
        return;
    }
    BCommand command(meetingauth::meetingsetting::kType, meetingauth::kClass, nullptr);
    klhelper::AddParamUInt8(command, meetingauth::meetingsetting::kParamValue, value ? 1 : 0);
    SendToMeetingAuthentication(command);
}

void CPersistentParticipantManager::OnPendingParticipantChanged(
    const ParticipantIdentifier& participant, std::uint32_t action)
{
    // The decision belongs to the admin PM; on other managers a change of the pending list stays
    // without an answer to the router.
    if (!IsAdminPM())
    {
        return;
    }
    BCommand command(kPpmTypePendingDecision, meetingauth::kClass, nullptr);
    AddIdentifier(command, kRouterPendingParticipant, participant);
    command.AddParamUInt(kRouterPendingAction, action);
    SendToMeetingAuthentication(command);
}

void CPersistentParticipantManager::OnPendingParticipantFromRouter(const BCommand& command)
{
    const wchar_t* fault = PendingFromRouterFault(command);
    // The join mode is looked at only if the command itself has no fault, so the log names the
    // fault of the command first.
    if (fault == nullptr && GetJoinMode() == kJoinLocal)
    {
        // The partner of a session without meeting routing is another
        // participant, not a router that admits anyone.
        fault = L"session without meeting routing";
    }
    if (fault != nullptr)
    {
        klhelper::Log(klhelper::LogFormat(L"CPersistentParticipantManager::"
                                          L"OnPendingParticipantFromRouter(): %1%, dropped") %
                          fault,
                      klhelper::LogLevelError);
        return;
    }
    // Rebuilt in the form that the pending list takes. The widths were checked above, so a default
    // value here can only stand for a parameter that was absent.
    const BCommand pending = klclientbase::PendingParticipantsList::BuildPendingParticipantCommand(
        command.GetParamUInt(kRouterPendingAction).second,
        ReadIdentifier(command, kRouterPendingParticipant),
        command.GetParamString(kRouterPendingName).second,
        command.GetParamUInt(kRouterPending103).second,
        command.GetParamUInt(kRouterPendingAccountID).second,
        command.GetParamByteArray(kRouterPendingPicture));
    GetPendingParticipants().PendingParticipantChanged(pending);
}

void CPersistentParticipantManager::SetAllCapabilitiesMode(bool on)
{
    // Before the state is complete the flags are only stored, and they go out later with the rest
    // of the state. Once it is complete, the base class handles the change.
    if (IsReady())
    {
        CParticipantManagerBase::SetAllCapabilitiesMode(on);
        return;
    }
    StoreModeFlags(on ? 111 : kInitialModeFlags);
}

void CPersistentParticipantManager::SetDefaultNameFormat(const std::wstring& format)
{
    StoreDefaultNameFormat(format);
}

}  // namespace klnetwork
