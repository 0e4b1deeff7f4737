#include "media/voip/sender/VoiceSenderSessionFormatChannelManager.h"

#include "core/io/IOStrand.h"
#include "core/logging/Logging.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "media/voip/VoiceSessionDirectory.h"
#include "media/voip/commands/VoIPChannelsOfSession.h"
#include "media/voip/commands/VoIPV1BCommandSender.h"
#include "media/voip/commands/VoIPV3BCommandSender.h"
#include "media/voip/sender/VoiceSenderFormatChannel.h"
#include "session/endpoint/CServerClientBase.h"

namespace klmultimedia
{

std::shared_ptr<VoiceSenderSessionFormatChannelManager>
VoiceSenderSessionFormatChannelManager::Create(
    std::uint32_t sessionId, const std::shared_ptr<VoiceSenderFormatChannel>& v3,
    const std::shared_ptr<VoiceSenderFormatChannel>& v1,
    const std::shared_ptr<MultimediaPipeline::ThreadPool>& pool, const std::wstring& prefix)
{
    std::shared_ptr<VoiceSenderSessionFormatChannelManager> manager(
        new VoiceSenderSessionFormatChannelManager(sessionId, pool));
    // Nothing runs on the strand yet: the prefixes and the channels are set
    // up in place.
    manager->InitInternal(prefix);
    manager->m_channels[VoIP_Version_V3].SetFormatChannel(v3);
    manager->m_channels[VoIP_Version_V1].SetFormatChannel(v1);
    manager->StartRegistration();
    return manager;
}

VoiceSenderSessionFormatChannelManager::VoiceSenderSessionFormatChannelManager(
    std::uint32_t sessionId, const std::shared_ptr<MultimediaPipeline::ThreadPool>& pool)
    : m_sessionId(sessionId),
      m_pool(pool),
      m_strand(std::make_unique<klhelper::IOStrand>(*pool->GetIoService())),
      m_registration(VoIPChannelsOfSession::Create(sessionId))
{
    m_channels[VoIP_Version_V3];
    m_channels[VoIP_Version_V1];
}

VoiceSenderSessionFormatChannelManager::~VoiceSenderSessionFormatChannelManager() = default;

void VoiceSenderSessionFormatChannelManager::Post(
    std::function<void(VoiceSenderSessionFormatChannelManager&)> step)
{
    auto self = shared_from_this();
    m_strand->Post([self, step = std::move(step), work = m_pool->BeginWork()] { step(*self); });
}

void VoiceSenderSessionFormatChannelManager::StartRegistration()
{
    // The registration calls back on the threads that raise its news; each
    // is carried to the strand with the manager.
    const std::weak_ptr<VoiceSenderSessionFormatChannelManager> weakSelf = shared_from_this();
    const auto post = [weakSelf](std::function<void(VoiceSenderSessionFormatChannelManager&)> step)
    {
        if (const auto self = weakSelf.lock())
        {
            self->Post(std::move(step));
        }
    };
    m_registration->Start(
        [post](VoIP_Version version, bool inUse) {
            post([=](VoiceSenderSessionFormatChannelManager& self)
                 { self.OnUsage(version, inUse); });
        },
        [post](VoIP_Version version) {
            post([=](VoiceSenderSessionFormatChannelManager& self)
                 { self.OnNewSubscriber(version); });
        },
        [post](VoIP_Version version, std::uint32_t dataStreamId, std::uint32_t controlStreamId)
        {
            post([=](VoiceSenderSessionFormatChannelManager& self)
                 { self.OnChannelCreated(version, dataStreamId, controlStreamId); });
        });
    klhelper::Log(klhelper::LogFormat(L"%1%Initialized") % m_managerPrefix,
                  klhelper::LogLevelVerbose);
}

void VoiceSenderSessionFormatChannelManager::Init(const std::wstring& prefix)
{
    Post([prefix](VoiceSenderSessionFormatChannelManager& self) { self.InitInternal(prefix); });
}

void VoiceSenderSessionFormatChannelManager::InitInternal(const std::wstring& prefix)
{
    m_sessionPrefix = (klhelper::LogFormat(L"%1%Session %2%: ") % prefix % m_sessionId).Str();
    m_managerPrefix = (klhelper::LogFormat(L"%1%Channel manager: ") % m_sessionPrefix).Str();
    m_registration->SetLogPrefix(m_sessionPrefix);
    for (const VoIP_Version version : {VoIP_Version_V3, VoIP_Version_V1})
    {
        m_channels[version].SetLogPrefix(m_sessionId, version);
    }
}

void VoiceSenderSessionFormatChannelManager::SetTransmission(bool on)
{
    Post(
        [on](VoiceSenderSessionFormatChannelManager& self)
        {
            self.m_channels[VoIP_Version_V3].SetPipingStatus(on);
            self.m_channels[VoIP_Version_V1].SetPipingStatus(on);
        });
}

void VoiceSenderSessionFormatChannelManager::AddListener(const std::shared_ptr<ListenerSlot>& slot)
{
    Post([slot](VoiceSenderSessionFormatChannelManager& self)
         { self.m_channels[VoIP_Version_V3].AddListener(slot); });
}

void VoiceSenderSessionFormatChannelManager::RemoveListener()
{
    Post([](VoiceSenderSessionFormatChannelManager& self)
         { self.m_channels[VoIP_Version_V3].RemoveListener(); });
}

void VoiceSenderSessionFormatChannelManager::Terminate()
{
    Post(
        [](VoiceSenderSessionFormatChannelManager& self)
        {
            self.m_registration->Stop();
            self.m_channels[VoIP_Version_V3].DisconnectListener();
        });
}

VoiceSenderSessionFormatChannel* VoiceSenderSessionFormatChannelManager::Channel(
    VoIP_Version version)
{
    const auto found = m_channels.find(version);
    return found == m_channels.end() ? nullptr : &found->second;
}

void VoiceSenderSessionFormatChannelManager::OnChannelCreated(VoIP_Version version,
                                                              std::uint32_t dataStreamId,
                                                              std::uint32_t controlStreamId)
{
    auto* channel = Channel(version);
    if (!channel)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"%1%VoIP channel created for version %2%") %
                      m_managerPrefix % VoIPVersionText(version),
                  klhelper::LogLevelVerbose);
    channel->SetCommandSender(
        CreateCommandSender(channel->GetFormatChannel(), dataStreamId, controlStreamId));
    klhelper::Log(klhelper::LogFormat(L"%1%Session-format channel for %2% built") %
                      m_managerPrefix % VoIPVersionText(version),
                  klhelper::LogLevelVerbose);
}

std::shared_ptr<IVoIPBCommandSender> VoiceSenderSessionFormatChannelManager::CreateCommandSender(
    const std::shared_ptr<VoiceSenderFormatChannel>& formatChannel, std::uint32_t dataStreamId,
    std::uint32_t controlStreamId)
{
    const auto version = formatChannel ? formatChannel->GetVersion() : VoIP_Version_Unknown;
    if (version != VoIP_Version_V1 && version != VoIP_Version_V3)
    {
        return nullptr;
    }
    std::shared_ptr<klshared::CServerClientBase> session;
    if (const auto directory = GetVoiceSessionDirectory())
    {
        session = directory->FindSession(m_sessionId);
    }
    const auto socket = session ? session->GetPseudoSocket() : nullptr;
    std::shared_ptr<IVoIPBCommandSender> sender;
    if (socket)
    {
        if (version == VoIP_Version_V1)
        {
            sender =
                std::make_shared<VoIPV1BCommandSender>(socket, formatChannel->GetInitCommand());
        }
        else
        {
            sender = std::make_shared<VoIPV3BCommandSender>(
                controlStreamId, dataStreamId, formatChannel->GetInitCommand(), socket);
        }
    }
    if (!sender)
    {
        if (version == VoIP_Version_V3)
        {
            klhelper::Log(klhelper::LogFormat(L"%1%VoiceSenderSessionFormatChannelManager: "
                                              L"VoIPBCommandSender not created (%2%, %3%)") %
                              m_managerPrefix % static_cast<const void*>(session.get()) %
                              static_cast<const void*>(formatChannel.get()),
                          klhelper::LogLevelError);
        }
        return nullptr;
    }
    sender->SetLogPrefix(m_sessionPrefix);
    return sender;
}

void VoiceSenderSessionFormatChannelManager::OnUsage(VoIP_Version version, bool inUse)
{
    auto* channel = Channel(version);
    if (!channel)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"%1%VoIP channel for version %2% switched usage to %3%") %
                      m_managerPrefix % VoIPVersionText(version) % (inUse ? 1 : 0),
                  klhelper::LogLevelVerbose);
    channel->SetUsage(inUse);
}

void VoiceSenderSessionFormatChannelManager::OnNewSubscriber(VoIP_Version version)
{
    auto* channel = Channel(version);
    if (!channel)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"%1%VoIP channel for version %2% has new subscriber") %
                      m_managerPrefix % VoIPVersionText(version),
                  klhelper::LogLevelVerbose);
    channel->InitConnection();
}

}  // namespace klmultimedia
