#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"
#include "gui/widgets/video/VideoFrameSinkToVideoWidget.h"
#include "media/audio/CMediaManager.h"
#include "media/audio/MediaEvents.h"
#include "media/video/CVideoFrame.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/media/SessionMedia.h"
#include "tests/support/media/Yv12Format.h"

namespace kltest
{

// A participant's decoded picture as a decoder hands it over: YV12 planes
// of one grey `shade` (so that two participants' pictures tell apart), with
// or without the key-frame mark. The planes live as long as the picture.
struct FakeDecodedPicture
{
    FakeDecodedPicture(std::uint32_t width, std::uint32_t height, std::uint8_t shade, bool keyFrame)
        : bytes(width * height * 3 / 2, 128)
    {
        std::fill(bytes.begin(), bytes.begin() + width * height, shade);
        klmultimedia::VideoFormat format = kltest::Yv12Format(width, height);
        std::uint8_t* y = bytes.data();
        std::uint8_t* v = y + width * height;
        std::uint8_t* u = v + width * height / 4;
        frame = std::make_shared<klmultimedia::CVideoFrame>(
            format, y, width * height, static_cast<std::int32_t>(width), u, v, width * height / 4,
            width / 2, keyFrame);
    }

    std::vector<std::uint8_t> bytes;
    std::shared_ptr<klmultimedia::CVideoFrame> frame;
};

// The media pipeline as the widgets' tests need it, until the pipeline's
// own parts serve them: installed through SetMediaServices while it lives
// (the earlier services come back after it), it makes a video channel per
// participant whose decoded pictures reach the session's video widget
// through the real frame sink, and it raises the media manager's camera
// state (event 260) and remote audio level (event 261).
//
// A channel's "frame" is one byte: 1 marks a key frame, anything else not.
// Tests may also hand pictures to a participant's sink directly.
//
// Threads: the test's; frames are delivered on the calling thread, as a
// decoder thread would, so the widget's main-thread hops must be served
// (a test main loop or none at all).
class FakeMediaService
{
public:
    static constexpr std::uint32_t kWidth = 64;
    static constexpr std::uint32_t kHeight = 48;

    FakeMediaService() : m_previous(klmultimedia::GetMediaServices())
    {
        klmultimedia::MediaServices services = m_previous;
        services.videoSinks = std::make_shared<SinkFactory>(*this);
        klmultimedia::SetMediaServices(services);
    }
    ~FakeMediaService() { klmultimedia::SetMediaServices(m_previous); }
    FakeMediaService(const FakeMediaService&) = delete;
    FakeMediaService& operator=(const FakeMediaService&) = delete;

    // The participant's video stream begins in the session: its sink finds
    // (or opens) the session's video widget and tells it.
    void StartVideo(const std::shared_ptr<klgui::CServerClientBaseGUI>& session,
                    const klhelper::ParticipantIdentifier& participant)
    {
        SinkOf(participant)->SetSession(session);
    }
    // One decoded picture of the participant, with or without the key-frame
    // mark; `shade` is its grey (by default from the participant).
    void SendFrame(const klhelper::ParticipantIdentifier& participant, bool keyFrame,
                   int shade = -1)
    {
        const FakeDecodedPicture picture(kWidth, kHeight, ShadeOf(participant, shade), keyFrame);
        SinkOf(participant)->OnFrame(picture.frame, nullptr);
    }
    // The participant's stream ended.
    void StopVideo(const klhelper::ParticipantIdentifier& participant)
    {
        SinkOf(participant)->OnVideoStopped();
    }

    // Media event 260 with the camera's flags (1 initialised, 2 failed, 4
    // no capture device), dispatched on the calling thread.
    static void SendCameraState(std::int32_t flags)
    {
        klmultimedia::CallbackDescriptor descriptor;
        descriptor.kind = klmultimedia::CallbackDescriptor::KindCameraState;
        descriptor.intValue = flags;
        klmultimedia::CMediaManager::GetInstance()->DispatchCallback(descriptor);
    }
    // Media event 261: the remote audio's level (dB / 90.35).
    static void SendRemoteAudioLevel(float level)
    {
        klmultimedia::CallbackDescriptor descriptor;
        descriptor.kind = klmultimedia::CallbackDescriptor::KindRemoteAudioLevel;
        descriptor.floatValue = level;
        klmultimedia::CMediaManager::GetInstance()->DispatchCallback(descriptor);
    }

    // The grey a participant's pictures have unless a test chooses one.
    static std::uint8_t ShadeOf(const klhelper::ParticipantIdentifier& participant, int shade = -1)
    {
        if (shade >= 0)
        {
            return static_cast<std::uint8_t>(shade);
        }
        return static_cast<std::uint8_t>(32 + (participant.GetLow() * 37) % 192);
    }

    // How many channels the sessions asked for.
    std::size_t ChannelsMade() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_channelsMade;
    }

private:
    using Sink = klmultimedia::CVideoFrameSinkToVideoWidget;

    std::shared_ptr<Sink> SinkOf(const klhelper::ParticipantIdentifier& participant)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& sink = m_sinks[participant];
        if (!sink)
        {
            sink = std::make_shared<Sink>(participant);
        }
        return sink;
    }

    // A session's channel of one participant: one byte a frame.
    class Channel : public klmultimedia::IVideoChannel
    {
    public:
        Channel(FakeMediaService& owner, klhelper::ParticipantIdentifier participant)
            : m_owner(owner), m_participant(participant)
        {
        }
        void SetSession(const std::weak_ptr<klgui::CServerClientBaseGUI>& session) override
        {
            if (const auto live = session.lock())
            {
                m_owner.StartVideo(live, m_participant);
            }
        }
        void SetDecoderParameters(const klhelper::BCommand& /*parameters*/) override {}
        void DecodeFrame(const klhelper::ByteArrayTuple& frame) override
        {
            const bool keyFrame = frame.Length() > 0 && frame.Data()[0] == 1;
            m_owner.SendFrame(m_participant, keyFrame);
        }

    private:
        FakeMediaService& m_owner;
        const klhelper::ParticipantIdentifier m_participant;
    };

    class SinkFactory : public klmultimedia::IVideoFrameSinkFactory
    {
    public:
        explicit SinkFactory(FakeMediaService& owner) : m_owner(owner) {}
        std::shared_ptr<klmultimedia::IVideoChannel> CreateVideoChannel(
            const std::shared_ptr<klshared::CConnectParam>& /*connectParam*/,
            const std::shared_ptr<klgui::CServerClientBaseGUI>& /*session*/,
            const klhelper::BCommand& decoderParameters) override
        {
            {
                std::lock_guard<std::mutex> lock(m_owner.m_mutex);
                ++m_owner.m_channelsMade;
            }
            return std::make_shared<Channel>(m_owner, decoderParameters.GetParticipantIdentifier());
        }

    private:
        FakeMediaService& m_owner;
    };

    const klmultimedia::MediaServices m_previous;
    mutable std::mutex m_mutex;
    std::map<klhelper::ParticipantIdentifier, std::shared_ptr<Sink>> m_sinks;
    std::size_t m_channelsMade = 0;
};

}  // namespace kltest
