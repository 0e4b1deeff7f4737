// The partner's media, recording-permission and file-transfer commands as a
// session endpoint takes them, directly from its socket and on its command
// thread: a run of command records goes to one endpoint with a media layer
// that accepts everything. Nothing escapes with an exception; the first
// media of a participant is announced once; a reset of every channel
// leaves none.
#include <cstdint>
#include <memory>
#include <set>

#include <boost/signals2/connection.hpp>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "session/CEventHub.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/media/SessionMedia.h"

namespace
{

class FuzzVideoChannel : public klmultimedia::IVideoChannel
{
public:
    void SetSession(const std::weak_ptr<klgui::CServerClientBaseGUI>&) override {}
    void SetDecoderParameters(const klhelper::BCommand&) override {}
    void DecodeFrame(const klhelper::ByteArrayTuple& frame) override
    {
        klfuzz::Require(frame.Length() == 0 || frame.Data() != nullptr);
    }
};

class FuzzMediaLayer : public klmultimedia::IVoIPManager,
                       public klmultimedia::IVoiceReceiver,
                       public klmultimedia::ICamera,
                       public klmultimedia::IAudioVideoQoS,
                       public klmultimedia::IVideoFrameSinkFactory,
                       public std::enable_shared_from_this<FuzzMediaLayer>
{
public:
    std::shared_ptr<klmultimedia::IVoiceReceiver> GetOrCreateVoiceReceiver(std::uint32_t) override
    {
        return shared_from_this();
    }
    void HandleVoiceCommand(const std::shared_ptr<klhelper::BCommand>&) override {}
    void SubscribeVoiceSenderActivity(const VoiceSenderActivitySlot&) override {}
    void FrameAcknowledged(std::uint32_t, const klhelper::ParticipantIdentifier&,
                           std::uint32_t) override
    {
    }
    void ReoptimizeEncoderParameters(bool) override {}
    bool SetAudioActive(const klmultimedia::QualityReport& report) override
    {
        return report.audioActive.value_or(false);
    }
    void ResetAll() override {}
    void SetVideoActive(const std::weak_ptr<klgui::CServerClientBaseGUI>&, bool) override {}
    std::shared_ptr<klmultimedia::IVideoChannel> CreateVideoChannel(
        const std::shared_ptr<klshared::CConnectParam>&,
        const std::shared_ptr<klgui::CServerClientBaseGUI>&, const klhelper::BCommand&) override
    {
        return std::make_shared<FuzzVideoChannel>();
    }
};

class FuzzEndpoint : public klgui::CServerClientBaseGUI
{
public:
    using CServerClientBaseGUI::CServerClientBaseGUI;
    int GetEndpointSide() const override { return 2; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const auto media = std::make_shared<FuzzMediaLayer>();
    klmultimedia::SetMediaServices({media, media, media, media, nullptr});
    const auto connectParam = klshared::CreateConnectParam(nullptr, false);
    connectParam->sessionID = 4712;
    connectParam->connectionMode = 9;
    const auto session = std::make_shared<FuzzEndpoint>(connectParam);
    session->SetSelfReference(session);

    std::set<klhelper::ParticipantIdentifier> announced;
    auto events = klshared::CEventHub::GetInstance()->ConnectEvent(
        klshared::EVENT_AUDIO_VIDEO_SOURCE_ADDED,
        [&](klshared::eEventType, const std::shared_ptr<klshared::CEventProperties>& properties)
        {
            const klhelper::ParticipantIdentifier participant(
                properties->GetInt64(klshared::PROPERTY_PARTICIPANT_ID));
            klfuzz::Require(announced.insert(participant).second);
        });
    bool direct = false;
    klfuzz::ForEachCommandRecord(
        data, size, 64,
        [&](const klhelper::BCommand& command)
        {
            const auto shared = std::make_shared<klhelper::BCommand>(command);
            direct = !direct;
            const bool handled = direct ? session->HandleDirectCommand(shared)
                                        : session->HandleReceivedCommand(shared);
            const auto all = command.GetParamBool(2);
            if (handled && command.GetCommandType() == 42 && all.first != 0 && all.second)
            {
                const auto channels = session->GetMultiMediaChannels(false);
                klfuzz::Require(!channels || channels->GetChannelCount() == 0);
            }
        });
    events.disconnect();
    klmultimedia::SetMediaServices({});
    return 0;
}
