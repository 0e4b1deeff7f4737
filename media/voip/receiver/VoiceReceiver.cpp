#include "media/voip/receiver/VoiceReceiver.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "core/io/IOStrand.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "media/audio/CMediaManager.h"
#include "media/audio/MediaEvents.h"
#include "media/audio/hub/CAudioDriver.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "media/voip/VoiceSessionDirectory.h"
#include "media/voip/receiver/VoiceReceiverImplementation.h"
#include "media/voip/receiver/VoiceReceiverMonitor.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/endpoint/CServerClientBase.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klmultimedia
{

namespace
{

// The played voice's level goes to the media manager that lives when it is
// measured: whoever listens holds one, and the receiver does not keep one
// alive for nobody. It is also the output level of the meeting's voice
// (kind 6), which the output device's model and with it the speaker meters
// follow: nothing else measures what the voice unit plays.
class ReceiverLevelPoster : public IMediaCallbackPoster
{
public:
    void PostCallback(const CallbackDescriptor& descriptor) override
    {
        const auto manager = CMediaManager::GetExistingInstance();
        if (!manager)
        {
            return;
        }
        manager->PostCallback(descriptor);
        if (descriptor.kind == CallbackDescriptor::KindRemoteAudioLevel)
        {
            CallbackDescriptor output = descriptor;
            output.kind = CallbackDescriptor::KindOutputLevel;
            manager->PostCallback(output);
        }
    }
};

constexpr unsigned kMaxThreads = 4;

bool ReceiverEnabledSetting()
{
    const auto user = klshared::GetUserSettings();
    return !user || user->GetBool(klshared::UserSettingsKeys::MultiMedia_AudioVoiceReceiverEnabled);
}

}  // namespace

unsigned VoiceReceiver::ThreadCountFor(unsigned processors)
{
    return std::clamp(processors, 1u, kMaxThreads);
}

std::shared_ptr<VoiceReceiver> VoiceReceiver::Create(AudioSinkFilter::BufferFactory bufferFactory)
{
    std::shared_ptr<VoiceReceiver> receiver(new VoiceReceiver());
    receiver->Initialize(std::move(bufferFactory));
    receiver->Start();
    return receiver;
}

VoiceReceiver::VoiceReceiver() = default;

VoiceReceiver::~VoiceReceiver()
{
    // The handler's base unregisters events 1000 and 1001. The pipeline goes
    // before the pool that runs it.
    m_devicesConnection.disconnect();
    m_implementation.reset();
    m_audioDriver.reset();
    m_strand.reset();
    m_pipelineFactory.reset();
    m_pool.reset();
}

void VoiceReceiver::Initialize(AudioSinkFilter::BufferFactory bufferFactory)
{
    const unsigned threads = ThreadCountFor(std::thread::hardware_concurrency());
    m_pool = MultimediaPipeline::ThreadPool::Create(threads, m_logPrefix);
    m_pipelineFactory = std::make_shared<PipelineFactory>(m_pool, false);
    // The receiver's own steps share the strand of its stages.
    m_strand = m_pipelineFactory->StreamStrand();
    if (!ReceiverEnabledSetting())
    {
        klhelper::Log(L"VoIP: VoiceReceiver disabled by setting", klhelper::LogLevelWarning);
        return;
    }
    m_implementation =
        VoiceReceiverImplementation::Create(m_pipelineFactory, m_strand, std::move(bufferFactory));
}

void VoiceReceiver::Start()
{
    if (!m_implementation)
    {
        return;
    }
    auto self = shared_from_this();
    m_monitor = VoiceReceiverMonitor::Create(std::make_shared<ReceiverLevelPoster>());
    RegisterPlaybackDataObserver(m_monitor->GetDataSlot());
    // At once, not on the strand: a partner announced right after creation
    // is not missed. Its channel is made on the strand behind the steps
    // posted here.
    GetHub()->RegisterEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT, self);
    GetHub()->RegisterEvent(klshared::EVENT_MEETING_REMOVED_PARTICIPANT, self);
    AddPresentPartners();
    m_strand->Post(
        [self]
        {
            const std::weak_ptr<VoiceReceiver> weakSelf = self;
            self->m_implementation->ConnectVolumeObserver(
                AudioSinkFilter::VolumeSignal::slot_type(
                    [weakSelf](int volume)
                    {
                        if (const auto receiver = weakSelf.lock())
                        {
                            receiver->OnVolumeChanged(volume);
                        }
                    })
                    .track_foreign(weakSelf));
            self->m_implementation->ConnectPlaybackStatusObserver(
                VoiceReceiverImplementation::PlaybackStatusSignal::slot_type(
                    [weakSelf](AudioSinkState state)
                    {
                        if (const auto receiver = weakSelf.lock())
                        {
                            receiver->OnSinkStateChanged(state);
                        }
                    })
                    .track_foreign(weakSelf));
            self->m_audioDriver = CAudioDriver::GetInstance();
            self->m_devicesConnection = self->m_audioDriver->ConnectDevicesSelected(
                CAudioDriver::DevicesSelectedSignal::slot_type(
                    [weakSelf](const AudioDeviceIdentifier& outputDevice,
                               const AudioDeviceIdentifier& inputDevice)
                    {
                        if (const auto receiver = weakSelf.lock())
                        {
                            receiver->OnDevicesChanged(outputDevice, inputDevice);
                        }
                    })
                    .track_foreign(weakSelf));
        });
}

void VoiceReceiver::Post(std::function<void(VoiceReceiverImplementation&)> work)
{
    if (!m_implementation)
    {
        return;
    }
    auto self = shared_from_this();
    m_strand->Post([self, work = std::move(work)] { work(*self->m_implementation); });
}

void VoiceReceiver::AddPresentPartners()
{
    // A receiver made once a meeting runs (its audio widget opened late) has
    // not heard the arrival of the partners already there; without their
    // channels their voice would be dropped. A partner that arrives from now
    // on is added by its event as well, which the channel's lookup by
    // participant makes harmless.
    const auto directory = GetVoiceSessionDirectory();
    if (!directory)
    {
        return;
    }
    for (const auto& session : directory->ListSessions())
    {
        const auto manager = session ? session->GetParticipantManager() : nullptr;
        if (!manager)
        {
            continue;
        }
        const auto own = manager->GetMyParticipantIdentifier();
        const std::uint32_t sessionID = session->GetSessionID();
        for (const auto& participant : manager->GetParticipantIdentifiers())
        {
            if (participant == own)
            {
                continue;
            }
            Post([participant, sessionID](VoiceReceiverImplementation& implementation)
                 { implementation.AddParticipant(participant, sessionID); });
        }
    }
}

void VoiceReceiver::HandleEvent(klshared::eEventType type,
                                std::shared_ptr<klshared::CEventProperties> properties)
{
    if (!properties || (type != klshared::EVENT_MEETING_NEW_PARTICIPANT &&
                        type != klshared::EVENT_MEETING_REMOVED_PARTICIPANT))
    {
        return;
    }
    const auto sessionID =
        static_cast<std::uint32_t>(properties->GetInt(klshared::PROPERTY_SESSION_ID));
    const klhelper::ParticipantIdentifier participant(
        properties->GetInt64(klshared::PROPERTY_PARTICIPANT_ID));
    const auto directory = GetVoiceSessionDirectory();
    const auto session = directory ? directory->FindSession(sessionID) : nullptr;
    if (session && session->GetMyParticipantIdentifier() == participant)
    {
        return;
    }
    if (type == klshared::EVENT_MEETING_NEW_PARTICIPANT)
    {
        if (session)
        {
            Post([participant, sessionID](VoiceReceiverImplementation& implementation)
                 { implementation.AddParticipant(participant, sessionID); });
        }
        return;
    }
    // Also when the session has ended already: the partner's channel would
    // otherwise stay for the life of the receiver. The own participant never
    // has one.
    Post([participant](VoiceReceiverImplementation& implementation)
         { implementation.RemoveParticipant(participant); });
}

void VoiceReceiver::HandleCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    Post([command](VoiceReceiverImplementation& implementation)
         { implementation.ReceivePacket(command); });
}

void VoiceReceiver::SetPlaybackEnabled(bool enabled)
{
    Post([enabled](VoiceReceiverImplementation& implementation)
         { implementation.SetEnabled(enabled); });
}

void VoiceReceiver::SetPlaybackState(bool play)
{
    klhelper::Log(
        klhelper::LogFormat(L"%1%Set PlaybackState to %2%") % m_playbackLogPrefix % (play ? 1 : 0),
        klhelper::LogLevelVerbose);
    Post([play](VoiceReceiverImplementation& implementation) { implementation.SetPlay(play); });
}

void VoiceReceiver::ConnectStateObserver(StateObserver observer)
{
    Post([observer = std::move(observer)](VoiceReceiverImplementation& implementation)
         { implementation.ConnectPlaybackStatusObserver(observer); });
}

void VoiceReceiver::RegisterPlaybackDataObserver(
    MultimediaPipeline::IDataSupplier::Observer observer)
{
    Post([observer = std::move(observer)](VoiceReceiverImplementation& implementation)
         { implementation.RegisterPlaybackDataObserver(observer); });
}

void VoiceReceiver::RequestPlaybackDataSupplier(SupplierCallback callback)
{
    Post(
        [callback = std::move(callback)](VoiceReceiverImplementation& implementation)
        {
            std::weak_ptr<MultimediaPipeline::IDataSupplier> supplier;
            implementation.GetPlaybackDataSupplier(supplier);
            callback(supplier);
        });
}

void VoiceReceiver::OnVolumeChanged(int volume)
{
    // Kept, not published: the output level's listeners take a share of
    // full scale, which a volume setting (9 by default) is not.
    m_volume = volume;
}

void VoiceReceiver::OnDevicesChanged(const AudioDeviceIdentifier& outputDevice,
                                     const AudioDeviceIdentifier& inputDevice)
{
    Post([outputDevice, inputDevice](VoiceReceiverImplementation& implementation)
         { implementation.SetDevices(inputDevice, outputDevice); });
}

void VoiceReceiver::OnSinkStateChanged(AudioSinkState state)
{
    m_sinkState = state;
    if (state == AudioSinkState::Playing)
    {
        if (const auto hub = GetHub())
        {
            hub->RaiseEvent(klshared::EVENT_VOICE_RECEIVER_STATUS,
                            std::make_shared<klshared::CEventProperties>());
        }
    }
}

}  // namespace klmultimedia
