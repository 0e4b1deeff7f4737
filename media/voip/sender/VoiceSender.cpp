/*
 * Forwards voice operations and hub events as steps to one strand, where the implementation runs
 * them in the order posted. Create completes the environment, then builds the pool, implementation
 * and strand and registers for the events; the deleter it attaches undoes this in reverse.
 * m_initialised gates PostStep, so without a successful setup, or after Terminate, operations have
 * no effect, except that the two subscribe calls answer at once. PostToStrand asks only for a
 * strand and so still works after Terminate. A queued step shares ownership of the implementation
 * and does not need the front object.
 */
#include "media/voip/sender/VoiceSender.h"

#include "core/io/IOStrand.h"
#include "core/logging/Logging.h"
#include "media/audio/CMediaManager.h"
#include "media/audio/capture/VoiceCaptureUnit.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "media/voip/VoiceSessionDirectory.h"
#include "media/voip/sender/VoiceSenderImplementation.h"
#include "session/CEventProperties.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBase.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klmultimedia
{

namespace
{

constexpr const wchar_t* kVoiceSenderPoolPrefix = L"VoIP: Sender: ";
constexpr const wchar_t* kVoiceSenderFrontPrefix = L"VoIP: VoiceSender: ";
constexpr unsigned kVoiceSenderThreads = 2;

// The events the sender follows, in the order it registers them.
constexpr klshared::eEventType kVoiceSenderEvents[] = {
    klshared::EVENT_SESSION_END,
    klshared::EVENT_SERVER_INFO_RECEIVED,
    klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED,
};

// Without a settings object the sender counts as enabled; only a setting that reads false switches
// it off.
bool IsSenderEnabledBySetting()
{
    const auto settings = klshared::GetUserSettings();
    return !settings ||
           settings->GetBool(klshared::UserSettingsKeys::MultiMedia_AudioVoiceSenderEnabled);
}

// Each link from directory to session to connect parameters may be absent; a gap anywhere gives
// nullopt and not a made-up mode.
std::optional<std::uint32_t> ConnectionModeFromDirectory(std::uint32_t sessionId)
{
    const auto directory = GetVoiceSessionDirectory();
    const auto session = directory ? directory->FindSession(sessionId) : nullptr;
    const auto connectParam = session ? session->GetConnectParam() : nullptr;
    if (!connectParam)
    {
        return std::nullopt;
    }
    return connectParam->GetConnectionMode();
}

AudioDeviceIdentifier DeviceOrDefault(const std::string& uid, const AudioDeviceIdentifier& fallback)
{
    return uid.empty() ? fallback : AudioDeviceIdentifier(uid);
}

// Replaces only the members left empty, so a caller can supply some and take the process's own for
// the rest. `sessions` gets no default here; PostAddSessionForAll handles its absence.
VoiceSenderEnvironment CompleteEnvironment(VoiceSenderEnvironment environment)
{
    if (!environment.hub)
        environment.hub = klshared::CEventHub::GetInstance();
    // Wrapped in a function so that the capture unit is looked up when it is asked for, not when
    // the sender is created.
    if (!environment.unit)
        environment.unit = [] { return GetProcessVoiceCaptureUnit(); };
    if (!environment.levelPoster)
        environment.levelPoster = CMediaManager::GetInstance();
    if (!environment.gainTarget)
        environment.gainTarget = [](std::int32_t level)
        {
            CallbackDescriptor descriptor;
            descriptor.kind = CallbackDescriptor::KindMicrophoneGainTarget;
            descriptor.intValue = level;
            CMediaManager::GetInstance()->DispatchCallback(descriptor);
        };
    if (!environment.connectionMode)
        environment.connectionMode = ConnectionModeFromDirectory;
    if (!environment.currentDevices)
        environment.currentDevices = []
        {
            return std::make_pair(AudioDeviceIdentifier::DefaultInputDevice(),
                                  AudioDeviceIdentifier::DefaultOutputDevice());
        };
    return environment;
}

}  // namespace

std::shared_ptr<VoiceSender> VoiceSender::Create(VoiceSenderEnvironment environment)
{
    auto completed = CompleteEnvironment(std::move(environment));
    // Copied before the environment is moved away. The deleter holds this copy, so the hub
    // outlives the unregistration.
    const auto hub = completed.hub;
    std::shared_ptr<VoiceSender> sender(new VoiceSender(std::move(completed)),
                                        [hub](VoiceSender* doomed)
                                        {
                                            // Unregistering comes first, while the object is
                                            // whole. The raw pointer is used because
                                            // shared_from_this no longer works once the last owner
                                            // has gone.
                                            for (const auto type : kVoiceSenderEvents)
                                            {
                                                hub->TryUnregisterEvent(type, doomed);
                                            }
                                            // Does nothing after an explicit Terminate, so the end
                                            // is not posted a second time. The posted step holds
                                            // the implementation itself and may run after the
                                            // delete.
                                            doomed->Terminate();
                                            delete doomed;
                                        });
    // Kept out of the constructor because it calls shared_from_this, which throws until a shared
    // pointer owns the object.
    sender->InitThreadsAndPipeline();
    return sender;
}

VoiceSender::VoiceSender(VoiceSenderEnvironment environment)
    : klshared::IEventHandler(environment.hub), m_environment(std::move(environment))
{
}

VoiceSender::~VoiceSender() = default;

void VoiceSender::InitThreadsAndPipeline()
{
    klhelper::Log(klhelper::LogFormat(L"%1%InitThreadsAndPipeline") % kVoiceSenderFrontPrefix,
                  klhelper::LogLevelVerbose);
    // Returning here leaves pool, strand and implementation null and registers no event; the
    // methods below rely on the flag or on null checks to cope with that.
    if (!IsSenderEnabledBySetting())
    {
        klhelper::Log(L"VoIP: VoiceSender disabled by setting", klhelper::LogLevelWarning);
        return;
    }
    m_pool = MultimediaPipeline::ThreadPool::Create(kVoiceSenderThreads, kVoiceSenderPoolPrefix);
    if (m_pool)
    {
        m_implementation = VoiceSenderImplementation::Create(m_pool, m_environment);
        m_strand = std::make_unique<klhelper::IOStrand>(*m_pool->GetIoService());
        // Set after the implementation and strand exist, because PostStep uses both, and before
        // the first PostStep, which would otherwise discard its step.
        m_initialised = true;
        PostStep([](VoiceSenderImplementation& sender) { sender.InitSenderImplementation(); });
    }
    // Registration follows the posting of the init step, so a step posted by an event queues
    // behind InitSenderImplementation.
    const auto self = shared_from_this();
    for (const auto type : kVoiceSenderEvents)
    {
        GetHub()->RegisterEvent(type, self);
    }
    if (m_initialised)
    {
        // Tracked by the sender: levels reported after it has gone are
        // dropped.
        const std::weak_ptr<VoiceSender> weakSelf = self;
        const auto sink = m_environment.gainTarget;
        // The callback ends up inside the implementation, which the sender owns. A strong pointer
        // in it would form a cycle and the sender would never be released.
        PostStep(
            [weakSelf, sink](VoiceSenderImplementation& sender)
            {
                sender.SetLevelCallback(
                    [weakSelf, sink](std::int32_t level)
                    {
                        if (weakSelf.lock())
                        {
                            sink(level);
                        }
                    });
            });
    }
}

// Silently drops the step when the sender is not initialised; callers that owe somebody an answer
// have to check the flag themselves first.
void VoiceSender::PostStep(std::function<void(VoiceSenderImplementation&)> step)
{
    if (!m_initialised || !m_strand)
    {
        return;
    }
    // The step owns its share of the implementation, so it can still run after the front object is
    // deleted. The work object lives as long as the queued step.
    m_strand->Post([implementation = m_implementation, step = std::move(step),
                    work = m_pool->BeginWork()] { step(*implementation); });
}

bool VoiceSender::PostToStrand(std::function<void()> step)
{
    if (!m_strand)
    {
        return false;
    }
    // The step does not use the implementation, but holding it keeps it alive until the step has
    // run.
    m_strand->Post([implementation = m_implementation, step = std::move(step),
                    work = m_pool->BeginWork()] { step(); });
    return true;
}

bool VoiceSender::WaitUntilIdle(std::chrono::milliseconds limit)
{
    return m_pool && m_pool->WaitUntilIdle(limit);
}

void VoiceSender::Terminate()
{
    klhelper::Log(klhelper::LogFormat(L"%1%Terminate") % kVoiceSenderFrontPrefix,
                  klhelper::LogLevelVerbose);
    if (!m_initialised)
    {
        return;
    }
    // Must come before the flag is cleared, or PostStep would drop this very step. Steps posted
    // earlier still run ahead of it.
    PostStep([](VoiceSenderImplementation& sender) { sender.Terminate(); });
    m_initialised = false;
}

void VoiceSender::EnableSessions(bool on)
{
    // Stored even for an uninitialised sender, and before the list is read, so that a session
    // becoming ready meanwhile is caught by HandleEvent. Such a session can be posted twice, once
    // from each side. Switching off only stops further additions; sessions already added stay.
    m_sessionsEnabled = on;
    if (!m_initialised || !on)
    {
        return;
    }
    PostAddSessionForAll();
}

void VoiceSender::PostAddSessionForAll()
{
    // A missing function and a function that returns nullopt both end in the error below. An empty
    // list is no error: the loop simply posts nothing.
    const auto sessions = m_environment.sessions ? m_environment.sessions()
                                                 : std::optional<std::vector<std::uint32_t>>();
    if (!sessions)
    {
        klhelper::Log(klhelper::LogFormat(L"%1%Could not retrieve existing sessions! "
                                          L"Transmission broken!") %
                          kVoiceSenderPoolPrefix,
                      klhelper::LogLevelError);
        return;
    }
    for (const std::uint32_t id : *sessions)
    {
        PostStep([id](VoiceSenderImplementation& sender)
                 { sender.AddSession(static_cast<std::int32_t>(id)); });
    }
}

void VoiceSender::StartTransmission(std::int32_t sessionId)
{
    klhelper::Log(klhelper::LogFormat(L"%1%StartTransmission for session %2%") %
                      kVoiceSenderFrontPrefix % sessionId,
                  klhelper::LogLevelVerbose);
    PostStep([sessionId](VoiceSenderImplementation& sender)
             { sender.SetTransmission(sessionId, true); });
}

void VoiceSender::StopTransmission(std::int32_t sessionId)
{
    klhelper::Log(klhelper::LogFormat(L"%1%StopTransmission for session %2%") %
                      kVoiceSenderFrontPrefix % sessionId,
                  klhelper::LogLevelVerbose);
    PostStep([sessionId](VoiceSenderImplementation& sender)
             { sender.SetTransmission(sessionId, false); });
}

void VoiceSender::SetAudioDevices(const std::string& inputUid, const std::string& outputUid)
{
    // Each side falls back on its own: an empty input with a named output gives the default
    // microphone and the named output device.
    SetAudioDevices(DeviceOrDefault(inputUid, AudioDeviceIdentifier::DefaultInputDevice()),
                    DeviceOrDefault(outputUid, AudioDeviceIdentifier::DefaultOutputDevice()));
}

void VoiceSender::SetAudioDevices(const AudioDeviceIdentifier& input,
                                  const AudioDeviceIdentifier& output)
{
    PostStep([input, output](VoiceSenderImplementation& sender)
             { sender.ChangeAudioDevices(input, output); });
}

void VoiceSender::AddSessionListener(const ListenerSlot& slot, std::int32_t sessionId)
{
    // The slot is copied because the caller's reference may be gone by the time the strand runs
    // the step; the copy is shared with the implementation.
    const auto shared = std::make_shared<ListenerSlot>(slot);
    PostStep([shared, sessionId](VoiceSenderImplementation& sender)
             { sender.AddSessionListener(shared, sessionId); });
}

void VoiceSender::RemoveSessionListener(std::int32_t sessionId)
{
    PostStep([sessionId](VoiceSenderImplementation& sender)
             { sender.RemoveSessionListener(sessionId); });
}

void VoiceSender::StartPipeline()
{
    PostStep([](VoiceSenderImplementation& sender) { sender.StartPipeline(); });
}

void VoiceSender::SubscribeActivityStatus(const StatusSlot& slot)
{
    // PostStep would drop the request and leave the subscriber without any status, so it is told
    // at once that the sender is inactive. An empty slot is tolerated on this path.
    if (!m_initialised)
    {
        if (slot)
            slot(VoiceSenderActivityInactive);
        return;
    }
    PostStep([slot](VoiceSenderImplementation& sender) { sender.SubscribeActivityStatus(slot); });
}

void VoiceSender::SubscribeTransmissionState(std::int32_t sessionId, const StateSlot& slot)
{
    // As for the activity status: a sender that is not initialised transmits nothing, so the
    // answer is false.
    if (!m_initialised)
    {
        if (slot)
            slot(false);
        return;
    }
    PostStep([sessionId, slot](VoiceSenderImplementation& sender)
             { sender.SubscribeTransmissionState(sessionId, slot); });
}

void VoiceSender::UnsubscribeTransmissionState(std::int32_t sessionId)
{
    PostStep([sessionId](VoiceSenderImplementation& sender)
             { sender.UnsubscribeTransmissionState(sessionId); });
}

void VoiceSender::SetAgcTargetLevel(std::int32_t level)
{
    PostStep([level](VoiceSenderImplementation& sender) { sender.SetAgcTargetLevel(level); });
}

void VoiceSender::SetDataSupplier(const std::weak_ptr<MultimediaPipeline::IDataSupplier>& supplier)
{
    // Captured weakly, so a waiting step does not prolong the supplier's life.
    PostStep([supplier](VoiceSenderImplementation& sender) { sender.SetDataSupplier(supplier); });
}

void VoiceSender::HandleEvent(klshared::eEventType type,
                              std::shared_ptr<klshared::CEventProperties> properties)
{
    if (!m_initialised)
    {
        return;
    }
    // An event without properties is handled as session 0.
    const std::int32_t sessionId =
        properties ? properties->GetInt(klshared::PROPERTY_SESSION_ID) : 0;
    switch (type)
    {
        // Both events lead to the same step, so a session that raises both gets AddSession twice.
        case klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED:
        case klshared::EVENT_SERVER_INFO_RECEIVED:
            if (m_sessionsEnabled)
            {
                PostStep([sessionId](VoiceSenderImplementation& sender)
                         { sender.AddSession(sessionId); });
            }
            break;
        case klshared::EVENT_SESSION_END:
            // Not tied to m_sessionsEnabled: sessions added before it was switched off still have
            // to be removed when they end.
            PostStep([sessionId](VoiceSenderImplementation& sender)
                     { sender.RemoveSession(sessionId); });
            break;
        default:
            break;
    }
}

}  // namespace klmultimedia
