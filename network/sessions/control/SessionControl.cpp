#include "network/sessions/control/SessionControl.h"

#include "core/logging/Logging.h"
#include "core/net/NetworkAddress.h"
#include "core/net/StreamType.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/SessionStartNotice.h"
#include "crypto/legacy/CAESEncryption.h"
#include "network/instantsupport/InstantSupportSessionRecord.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/meeting/streams/CStreamManager.h"
#include "network/sessions/OSSessionControl.h"
#include "network/sessions/datapath/LegacyDataCmdReceiver.h"
#include "network/sessions/guard/LocalConnectionGuard.h"
#include "network/sessions/members/BCommandClassHandler.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/members/SessionStatistics.h"
#include "network/sessions/registry/KLSessionInfoInitializer.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"
#include "participants/CParticipant.h"
#include "participants/CParticipantManagerBase.h"
#include "settings/store/ISettings.h"
#include "transport/sessions/RemoteSession.h"

namespace klnetwork
{
namespace
{
namespace start = klhelper::sessionstart;
namespace description = klhelper::sessiondescription;

constexpr std::uint8_t kCtlClassSession = start::kClass;
constexpr std::uint8_t kCtlTypeEnded = klhelper::sessionend::kType;
constexpr std::uint32_t kCtlDefaultCarrier = 1;

}  // namespace

SessionControl::SessionControl(KLSessionInformation& session) : KLSessionInformationMember(session)
{
}

SessionControl::~SessionControl()
{
    CancelTimer();
}

void SessionControl::StartIncomingSession(const PartnerAccessRecord& access,
                                          const klhelper::ByteArrayTuple& block,
                                          std::optional<std::uint32_t> value)
{
    KLSessionInformation& session = GetSession();
    SessionSetup& setup = *session.setup;
    setup.router = block.Length() != 0;
    setup.initiator = false;
    AttachToOSSession();
    if (session.osSession == -1)
    {
        CloseSession(kReasonNoOSSession);
        return;
    }
    const SessionEnvironment environment = GetSessionEnvironment();
    // On the LAN this machine is named by its first outside address, since
    // the endpoint number there is the fixed 77.
    const std::uint32_t high = setup.lan ? klhelper::GetLocalIP() : setup.localEndpoint;
    session.participantIdentifier =
        klhelper::ParticipantIdentifier(static_cast<std::int32_t>(high), session.sessionID);
    environment.setRemoteSessionFlag(session.osSession, 1);

    klhelper::BCommand message(start::kType, start::kClass, nullptr);
    message.AddParamUInt(start::kPartner, session.partnerID);
    message.AddParamUInt(start::kAccessMode, access.word1);
    message.AddParamUInt(start::kAccessSecondWord, access.word2);
    message.AddParamUInt(start::kAccessThirdWord, access.word3);
    message.AddParam(start::kAccessText, klhelper::Utf8ToWString(access.utf8Text));
    message.AddParamUInt(start::kAccessLastWord, access.lastWord);
    message.AddParam(start::kAccessWideText, access.wideText);
    message.AddParamUInt(start::kConnectionNumber, setup.GetConnectionNumber());
    if (setup.lan)
    {
        const auto transport = setup.remoteSession.lock();
        if (transport && transport->GetCarrier(kCtlDefaultCarrier))
        {
            const std::uint32_t address = transport->GetRemoteIP(kCtlDefaultCarrier);
            klhelper::Log(klhelper::LogFormat(L"SessionControl::StartIncomingSession: PartnerIP "
                                              L"= %1%") %
                              klhelper::IPToString(address),
                          klhelper::LogLevelInfo);
            message.AddParamUInt(start::kPartnerAddress, address);
        }
    }
    if (setup.router)
    {
        message.AddParam(start::kRouteBlock, block);
    }
    // A refusal (the OS session hosts a meeting) does not stop the session;
    // the interface is told.
    if (setup.localConnectionGuard && !setup.localConnectionGuard->RegisterIncomingRemoteControl())
    {
        message.AddParamUInt(start::kRemoteControlRefused, 1);
    }
    if (m_loginInInterface)
    {
        message.AddParamUInt(start::kLoginInInterface, 1);
    }
    if (value)
    {
        message.AddParamUInt(start::kWarningKinds, *value);
    }
    else if (setup.optionalValue)
    {
        message.AddParamUInt(start::kWarningKinds, *setup.optionalValue);
    }
    InstantSupportSessionRecord(&session).AddInstantSupportParameters(message);
    setup.ipcHandler->SendCommandToGUI(message, IPCHandler::kMaskInterfaceAndDesktop, false);
    // The interface gets the session's first traffic report at once.
    const auto record = session.weak_from_this().lock();
    if (record && setup.statistics)
    {
        setup.statistics->ReportTraffic(record);
    }
}

void SessionControl::AttachToOSSession()
{
    KLSessionInformation& session = GetSession();
    const SessionEnvironment environment = GetSessionEnvironment();
    const std::wstring problem = environment.desktopProgramProblem();
    if (!problem.empty())
    {
        // Without the desktop program nothing could run the login, and the
        // partner would learn no more than that the login broke off.
        klhelper::Log(klhelper::LogFormat(L"SessionControl: session %1% is refused: %2%") %
                          session.sessionID % problem,
                      klhelper::LogLevelError);
        m_loginInInterface = true;
        session.interfaceTarget = IPCHandler::kMaskInterface;
        session.osSession = environment.consoleUser();
        return;
    }
    session.interfaceTarget = IPCHandler::kMaskDesktop;
    session.osSession = environment.startDesktopProcess(session.setup->localEndpoint);
}

void SessionControl::CloseSession(int reason)
{
    m_closing.store(true);
    const auto transport = GetSession().setup->remoteSession.lock();
    if (!transport)
    {
        FinishSession();
        return;
    }
    if (!transport->AreAllCarriersEnding())
    {
        transport->EndSession(static_cast<std::uint32_t>(reason));
    }
}

void SessionControl::FinishSession()
{
    if (m_finished.exchange(true))
    {
        return;
    }
    CancelTimer();
    KLSessionInformation& session = GetSession();
    SessionSetup& setup = *session.setup;

    klhelper::BCommand ended(kCtlTypeEnded, kCtlClassSession, nullptr);
    klhelper::AddParamUInt8(ended, klhelper::sessionend::kParamClosedHere,
                            m_closing.load() ? 1 : 0);
    klhelper::AddParamUInt8(ended, klhelper::sessionend::kParamLan, setup.lan ? 1 : 0);
    ended.AddParamUInt(klhelper::ipclink::ParamSenderType, 1);
    if (const auto transport = setup.remoteSession.lock())
    {
        ended.AddParamUInt(klhelper::sessionend::kParamReason,
                           transport->GetEndReason(kCtlDefaultCarrier));
    }
    setup.ipcHandler->SendCommandToGUI(ended, IPCHandler::kMaskInterfaceAndDesktop, false);

    KLSessionInfoInitializerOSX().NotifySessionEnd(session);
    ClearPredefinedPassword();
    KLSessionInformationManager::GetInstance().SessionTerminated(session.osSession);
}

void SessionControl::ClearPredefinedPassword()
{
    const SessionEnvironment environment = GetSessionEnvironment();
    const int consoleUser = environment.consoleUser();
    const auto settings = environment.settings();
    if (consoleUser == -1 || !settings)
    {
        return;
    }
    const int restart = settings->GetInt(L"Reboot_Autostart_Set");
    if (KLSessionInformationManager::GetInstance().GetOSSessionControl()->HasOpenSession(
            consoleUser))
    {
        return;
    }
    if (restart > 5 || (restart >= 1 && restart <= 3))
    {
        return;
    }
    settings->SetProperty(L"Predefined_Session_Password_Data",
                          klhelper::PropertyValue(klhelper::ByteArrayTuple()), false,
                          klhelper::ChangedByLogic);
    settings->SetProperty(L"Predefined_Session_Password_Text",
                          klhelper::PropertyValue(std::wstring()), false, klhelper::ChangedByLogic);
}

void SessionControl::SetSessionTimeout(std::uint32_t seconds)
{
    KLSessionInformation& session = GetSession();
    session.setup->SetMaxDuration(seconds);
    if (seconds == 0)
    {
        return;
    }
    // Throws when the record is no longer shared, as a timer for a record
    // that is going away would be.
    const std::weak_ptr<KLSessionInformation> record = session.shared_from_this();
    std::lock_guard<std::mutex> lock(m_timerMutex);
    const std::uint64_t generation = ++m_timerGeneration;
    m_timer = GetSessionEnvironment().timers(std::chrono::seconds(seconds),
                                             [this, record, generation]
                                             {
                                                 if (const auto alive = record.lock())
                                                 {
                                                     OnSessionTimeout(generation);
                                                 }
                                             });
}

void SessionControl::OnSessionTimeout(std::uint64_t generation)
{
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        if (generation != m_timerGeneration || !m_timer)
        {
            return;
        }
    }
    CloseSession(kReasonTimeout);
    const int osSession = GetSession().osSession;
    SendStatusError(osSession, L"IDS_STATUS_TIMEDOUT", L"", L"");
    GetSessionEnvironment().showMessageBox(L"IDS_STATUS_TIMEDOUT_TITLE", L"IDS_STATUS_TIMEDOUT",
                                           osSession);
}

void SessionControl::CancelTimer()
{
    std::shared_ptr<void> timer;
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        ++m_timerGeneration;
        timer.swap(m_timer);
    }
}

void SessionControl::ChangeOSSession(int osSession)
{
    KLSessionInformation& session = GetSession();
    SessionSetup& setup = *session.setup;
    klhelper::BCommand notice(kCtlTypeEnded, kCtlClassSession, nullptr);
    klhelper::AddParamUInt8(notice, klhelper::sessionend::kParamHandover, 1);
    setup.ipcHandler->SendCommandToGUI(notice, IPCHandler::kMaskInterfaceAndDesktop, false);
    GetSessionEnvironment().dropQueuedCommands(session.osSession, session.sessionID);
    session.osSession = osSession;

    klhelper::BCommand moved(description::kType, description::kClass, nullptr);
    moved.AddParamUInt(description::kPartner, session.partnerID2);
    moved.AddParamUInt(description::kMode, session.connectionMode);
    klhelper::AddParamUInt8(moved, description::kLan, setup.lan ? 1 : 0);
    moved.AddParamUInt(description::kPartnerValue, setup.partnerValues[0]);
    moved.AddParamUInt(description::kMaxDuration, setup.GetMaxDuration());
    moved.AddParam(description::kSessionGuid, setup.sessionGuid);
    moved.AddParam(description::kRouteText, setup.routeText);
    klhelper::AddParamUInt8(moved, description::kFlagByte, setup.flagByte);
    klhelper::AddParamUInt8(moved, description::kMeetingParticipant, 0);
    moved.AddParam(description::kMeetingIdentifier, session.sessionIdentifier.ToString());
    setup.ipcHandler->SendCommandToGUI(moved, IPCHandler::kMaskDesktop, false);
}

std::vector<std::uint64_t> SessionControl::BuildLocalRightsTable()
{
    // The defaults are what this client supports for each stream type.
    auto rights = klclientbase::CParticipantManagerBase::BuildSupportedStreamFeatures();
    const auto settings = GetSessionEnvironment().settings();
    if (settings && settings->GetInt(L"Tile_Size2") == 0)
    {
        // Without tiles the screen's tiled encodings (bits 1 and 3) are off.
        rights[klhelper::StreamType_Screen] &= ~std::uint64_t{0xA};
    }
    return rights;
}

void SessionControl::RegisterLocalParticipant()
{
    KLSessionInformation& session = GetSession();
    if (!session.sessionEncryption)
    {
        // The key buffer of the local participant comes from the session
        // cipher: without one there is nothing to register.
        klhelper::Log(klhelper::LogFormat(L"SessionControl[%1%]::RegisterLocalParticipant(): no "
                                          L"session cipher, nothing registered") %
                          session.setup->transportNumber,
                      klhelper::LogLevelError);
        return;
    }
    SessionSetup& setup = *session.setup;
    // The stream key: the AES-256 key and IV of the direction this side
    // sends on when it initiated the session, else of the one it receives on.
    std::uint8_t key[48] = {};
    std::uint32_t keyLength = sizeof(key);
    const bool haveKey = setup.initiator
                             ? session.sessionEncryption->GetEncryptionKey(key, keyLength)
                             : session.sessionEncryption->GetDecryptionKey(key, keyLength);
    if (!haveKey)
    {
        keyLength = 0;
    }

    // Role bits (1 presenter, 2 spectator, 4 organizer) and the host flag.
    std::uint32_t roles = 2;
    bool host = false;
    const std::uint8_t mode = session.connectionMode;
    if (session.interfaceTarget == IPCHandler::kMaskDesktop)
    {
        roles |= 1;
        if (mode == 9)
        {
            roles |= 4;
        }
        host = true;
    }
    else if (session.interfaceTarget == IPCHandler::kMaskInterface)
    {
        const bool allCapabilities =
            session.participantManager && session.participantManager->IsAllCapabilitiesMode();
        if (mode == 1 || mode == 5 || mode == 6 || mode == 10 || allCapabilities)
        {
            roles |= setup.initiator ? 4 : 1;
            host = true;
        }
    }
    if (setup.streamedDataSender)
    {
        setup.currentDataSender.exchange(setup.streamedDataSender.get());
    }

    // The own participant record (type 4): identifier, roles, name, host
    // flag, the default rights table and the fixed values 2 and 25 of
    // parameters 104 and 106.
    using Record = klhelper::CParticipant;
    klhelper::BCommand participant(Record::kRecordCommandType);
    participant.AddParam(Record::kRecordIdentifier,
                         klhelper::SerializeParticipantIdentifier(session.participantIdentifier));
    participant.AddParamUInt(Record::kRecordRoles, roles);
    participant.AddParam(Record::kRecordName, setup.connectText);
    const std::uint8_t hostByte = host ? 1 : 0;
    participant.AddParam(Record::kRecordVisible, &hostByte, 1);
    participant.AddParamUInt(Record::kRecordState104, 2);
    participant.AddParam(Record::kRecordCapabilityWords,
                         klhelper::SerializeCapabilityWords(BuildLocalRightsTable()));
    participant.AddParamUInt(Record::kRecordFeatureLevel, 25);
    if (setup.streamManager)
    {
        // The meeting login is the one caller so far, and it joins.
        setup.streamManager->JoinMeeting(session.participantIdentifier, participant, key, keyLength,
                                         true);
    }
    setup.participantRegistered = true;
}

void SessionControl::PartnerReconnect(std::uint16_t state, std::uint64_t participant)
{
    KLSessionInformation& session = GetSession();
    const klhelper::ParticipantIdentifier who(static_cast<std::int64_t>(participant));
    switch (state)
    {
        case 0:
            session.setup->ipcHandler->AnnounceReconnectState(1, who);
            return;
        case 1:
            if (session.setup->legacyDataReceiver)
            {
                // The partner numbered on while it was away.
                session.setup->legacyDataReceiver->AcceptNextGap();
            }
            session.setup->ipcHandler->AnnounceReconnectState(0, who);
            return;
        case 2:
            session.setup->ipcHandler->AnnounceReconnectState(0, who);
            return;
        default:
            klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerRouting[%1%]::"
                                              L"PartnerReconnect(): Invalid state %2%") %
                              session.setup->transportNumber % state,
                          klhelper::LogLevelCritical);
    }
}

void SessionControl::ReactivateOSSessionProcesses()
{
    const int osSession = GetSession().osSession;
    if (osSession < 0)
    {
        return;
    }
    KLSessionInformationManager::GetInstance().GetOSSessionControl()->UpdateDesktopSessionFlag(
        osSession, 1);
}

void SessionControl::RemoveSubscriberProcesses(std::uint32_t processMask)
{
    KLSessionInformation& session = GetSession();
    if (session.participantManager)
    {
        session.participantManager->RemoveSubscriberProcess(processMask);
    }
    if (session.setup && session.setup->streamManager)
    {
        session.setup->streamManager->RemoveSubscribers(processMask);
    }
}

}  // namespace klnetwork
