#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "media/audio/CMediaCallbackHandle.h"
#include "media/audio/CMediaManager.h"
#include "media/video/CAudioVideoQoS.h"
#include "media/video/CCamera.h"
#include "media/video/CVideoFrame.h"
#include "media/video/CameraFrameProcessor.h"
#include "media/video/codecs/IVideoCodec.h"
#include "media/voip/VoiceSessionDirectory.h"
#include "platform/application/loop/MainLoop.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/media/SessionMedia.h"
#include "tests/media/video/PictureFiles.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ManualMeasurementClock.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using klmultimedia::CameraImageBuffer;
using klmultimedia::CAudioVideoQoS;
using klmultimedia::CCamera;
using klmultimedia::VideoFormat;

constexpr std::uint32_t kYuvs = 0x79757673;  // 'yuvs'
constexpr std::uint32_t kCamVideoFlags = 64;

class CameraTestSession : public klgui::CServerClientBaseGUI
{
public:
    using CServerClientBaseGUI::CServerClientBaseGUI;
    int GetEndpointSide() const override { return 2; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }
};

// The sessions the camera sends to, as the interface's session manager
// lists them.
class CameraTestDirectory : public klmultimedia::IVoiceSessionDirectory
{
public:
    void Add(std::uint32_t id, std::shared_ptr<klshared::CServerClientBase> session)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sessions[id] = std::move(session);
    }
    std::shared_ptr<klshared::CServerClientBase> FindSession(std::uint32_t id) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_sessions.find(id);
        return found == m_sessions.end() ? nullptr : found->second;
    }
    std::vector<std::shared_ptr<klshared::CServerClientBase>> ListSessions() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::shared_ptr<klshared::CServerClientBase>> all;
        for (const auto& entry : m_sessions)
        {
            all.push_back(entry.second);
        }
        return all;
    }
    void NotePartnerSendsAudio(std::uint32_t, const ParticipantIdentifier&) override {}

private:
    std::mutex m_mutex;
    std::map<std::uint32_t, std::shared_ptr<klshared::CServerClientBase>> m_sessions;
};

// A moving luma gradient in 'yuvs' (Y0 U Y1 V), 640 × 480 unless told.
struct CameraTestPicture
{
    CameraTestPicture(int w, int h, int shift) : width(w), height(h), bytes(w * h * 2)
    {
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                const std::size_t at = static_cast<std::size_t>(y * w + x) * 2;
                bytes[at] = static_cast<std::uint8_t>(16 + ((x + y + shift) % 200));
                bytes[at + 1] = 128;
            }
        }
    }
    CameraImageBuffer Buffer() const
    {
        CameraImageBuffer buffer;
        buffer.pixelFormat = kYuvs;
        buffer.width = width;
        buffer.height = height;
        buffer.bytesPerRow = static_cast<std::size_t>(width) * 2;
        buffer.baseAddress = bytes.data();
        return buffer;
    }
    std::uint8_t Luma(int x, int y) const
    {
        return bytes[static_cast<std::size_t>(y * width + x) * 2];
    }

    int width;
    int height;
    std::vector<std::uint8_t> bytes;
};

// One camera with its quality tracker on a manual clock, the sessions it
// finds and the link that records what their sockets send.
class CameraTest : public ::testing::Test
{
protected:
    ~CameraTest() override
    {
        camera.reset();
        klmultimedia::SetVoiceSessionDirectory(nullptr);
        // The camera's events wait for the main thread, each holding the
        // media manager: they run here, so that no manager outlives the test.
        auto& loop = klplatform::MainLoop::Instance();
        loop.Post([&loop] { loop.Stop(0); });
        loop.Run();
    }

    struct TestSession
    {
        std::uint32_t id;
        ParticipantIdentifier self;
        std::shared_ptr<klshared::CPseudoSocket> socket;
        std::shared_ptr<CameraTestSession> session;
    };

    TestSession AddSession(std::uint32_t id, std::uint32_t activeChannels)
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = id;
        TestSession added{id, ParticipantIdentifier(1, static_cast<std::int32_t>(id)),
                          klshared::CPseudoSocket::Create(),
                          std::make_shared<CameraTestSession>(param)};
        added.socket->SetSocketID(id);
        added.session->SetPseudoSocket(added.socket);
        added.session->SetSelfReference(added.session);
        added.session->SetActiveAVChannels(activeChannels);
        directory->Add(id, added.session);
        sessions.push_back(added);
        return added;
    }

    // A partner of the session that has video on and watches the own video.
    void AddWatcher(const TestSession& in, const ParticipantIdentifier& partner)
    {
        qos.UpdateParticipant(in.session, partner, std::nullopt, true, std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt);
        qos.SetSubscribedToVideo(in.session, partner, true);
    }

    void MakeCamera(int mode = CCamera::kModeAutomatic)
    {
        camera = CCamera::GetOrCreate(mode, true, clock);
    }

    void Advance(std::uint32_t ms)
    {
        clock->AdvanceMilliseconds(ms);
        clock->AdvanceMicroseconds(std::int64_t{ms} * 1000);
    }

    // Hands `count` frames to the camera as the capture source does, 40 ms
    // apart.
    void Capture(int count, int width = 640, int height = 480)
    {
        klmultimedia::CameraFrameProcessor processor(camera);
        for (int i = 0; i < count; ++i)
        {
            const CameraTestPicture picture(width, height, shift++);
            processor.UpdateVideoFormat(picture.Buffer());
            processor.ProcessVideoFrame(picture.Buffer());
            Advance(40);
        }
    }

    // What the sockets sent, by type; each with its session (252) and
    // channel flags (251).
    struct SentCommand
    {
        BCommand command;
        std::uint32_t session;
        std::uint32_t flags;
    };
    std::vector<SentCommand> TakeSent(std::uint8_t type)
    {
        for (auto& sent : endpoint->TakeSent())
        {
            m_sent.push_back({sent.command, sent.command.GetParamUInt(252).second,
                              sent.command.GetParamUInt(251).second});
        }
        std::vector<SentCommand> matching;
        std::vector<SentCommand> rest;
        for (auto& sent : m_sent)
        {
            (sent.command.GetCommandType() == type ? matching : rest).push_back(sent);
        }
        m_sent = rest;
        return matching;
    }

    std::shared_ptr<kltest::ManualMeasurementClock> clock =
        std::make_shared<kltest::ManualMeasurementClock>();
    // Made before the camera: its clock becomes the shared tracker's.
    CAudioVideoQoS qos{clock};
    std::shared_ptr<kltest::FakeIpcEndpoint> endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(4, 1);
    kltest::ScopedSessionEndpoint installedEndpoint{endpoint};
    std::shared_ptr<CameraTestDirectory> directory = []
    {
        auto made = std::make_shared<CameraTestDirectory>();
        klmultimedia::SetVoiceSessionDirectory(made);
        return made;
    }();
    std::vector<TestSession> sessions;
    std::shared_ptr<CCamera> camera;
    int shift = 0;

private:
    std::vector<SentCommand> m_sent;
};

TEST(CameraPixelFormatTest, TagsAndBitCountsMapToFormatCodes)
{
    const struct
    {
        std::uint32_t tag;
        std::uint32_t bits;
        bool supported;
        klmultimedia::PixelFormat code;
        std::int32_t planes;
        std::uint32_t bitsOut;
        const char* log;
    } cases[] = {
        {0, 32, true, klmultimedia::KLC_RGB_32, 1, 32,
         "Camera: Warning: Camera has 32 bpp RGB frames"},
        {0, 24, true, klmultimedia::KLC_RGB_24, 1, 24, nullptr},
        {0, 16, true, klmultimedia::KLC_RGB_16, 1, 16,
         "Camera: Warning: Camera has 16 bpp RGB frames"},
        {0, 8, false, klmultimedia::KLC_UNDEF, 1, 8,
         "Camera: rgb bit depth 8 of camera driver not supported."},
        {0x30323449, 12, true, klmultimedia::KLC_IYUV, 3, 12, "Camera: Using FOURCC_IYUV!"},
        {0x56555949, 12, true, klmultimedia::KLC_IYUV, 3, 12, "Camera: Using FOURCC_IYUV!"},
        {0x32315659, 12, true, klmultimedia::KLC_YV12, 3, 12, "Camera: Using FOURCC_YV12!"},
        {0x32323456, 0, true, klmultimedia::KLC_YUY2, 1, 16, "Camera: Using FOURCC_YUY2!"},
        {0x32595559, 0, true, klmultimedia::KLC_YUY2, 1, 16, "Camera: Using FOURCC_YUY2!"},
        {0x564E5559, 0, true, klmultimedia::KLC_YUY2, 1, 16, "Camera: Using FOURCC_YUY2!"},
        {0x56595559, 0, true, klmultimedia::KLC_YUY2, 1, 16, "Camera: Using FOURCC_YUY2!"},
        {kYuvs, 0, true, klmultimedia::KLC_YUY2, 1, 16, "Camera: Using FOURCC_YUY2!"},
        {0x32323459, 0, true, klmultimedia::KLC_UYVY, 1, 16, "Camera: Warning! Using FOURCC_UYVY!"},
        {0x43594448, 0, true, klmultimedia::KLC_UYVY, 1, 16, "Camera: Warning! Using FOURCC_UYVY!"},
        {0x564E5955, 0, true, klmultimedia::KLC_UYVY, 1, 16, "Camera: Warning! Using FOURCC_UYVY!"},
        {0x59565955, 0, true, klmultimedia::KLC_UYVY, 1, 16, "Camera: Warning! Using FOURCC_UYVY!"},
        {0x32767579, 0, true, klmultimedia::KLC_UYVY, 1, 16, "Camera: Warning! Using FOURCC_UYVY!"},
        {0x42475241, 0, true, klmultimedia::KLC_RGB_32, 1, 32,
         "Camera: Warning: Camera has 32 bpp RGB frames"},
        {0x47504A4D, 0, true, klmultimedia::KLC_MJPG, 1, 12, "Camera: Warning! Using FOURCC_MJPG!"},
        // An unknown tag keeps the previous code.
        {0x34363248, 24, false, klmultimedia::KLC_YV12, 3, 12,
         "Camera: Camera Image Format 0x34363248, 24 bpp not supported"},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << each.tag << std::dec << " " << each.bits);
        kltest::LogFileCapture log;
        VideoFormat format;
        format.pixelFormat = klmultimedia::KLC_YV12;
        format.planeCount = 3;
        format.bitsPerPixel = 12;
        EXPECT_EQ(CCamera::SetVideoFormat(format, each.tag, each.bits), each.supported);
        EXPECT_EQ(format.pixelFormat, each.code);
        EXPECT_EQ(format.planeCount, each.planes);
        EXPECT_EQ(format.bitsPerPixel, each.bitsOut);
        if (each.log != nullptr)
        {
            EXPECT_EQ(log.CountContaining(each.log), 1u) << log.Text();
        }
        else
        {
            EXPECT_EQ(log.CountContaining("Camera:"), 0u) << log.Text();
        }
    }
}

TEST_F(CameraTest, FramesAreEncodedAndSentInSequenceToTheSessionsWithVideo)
{
    const TestSession video = AddSession(31, 3);
    AddSession(32, 1);  // audio only: gets no video
    const ParticipantIdentifier partner(7, 1);
    AddWatcher(video, partner);
    MakeCamera();

    // The local preview (258) shows every frame, encoded or not.
    int previews = 0;
    klmultimedia::CMediaCallbackHandle handle(klmultimedia::CMediaManager::GetInstance());
    handle.SetCallback(
        [&previews](const klmultimedia::CallbackDescriptor& descriptor)
        {
            if (descriptor.kind == klmultimedia::CallbackDescriptor::KindPreviewPicture &&
                descriptor.payload && descriptor.payload->GetWidth() == 640)
            {
                ++previews;
            }
        });
    std::vector<CameraTestPicture> pictures;
    klmultimedia::CameraFrameProcessor processor(camera);
    for (int i = 0; i < 12; ++i)
    {
        pictures.emplace_back(640, 480, i * 3);
        processor.UpdateVideoFormat(pictures.back().Buffer());
        processor.ProcessVideoFrame(pictures.back().Buffer());
        // The partner keeps up, its acknowledgements (45) reaching the
        // camera through the session: the frame rate stays unlimited.
        const std::uint32_t sent = camera->GetEncodingState().sentSequence;
        if (sent > 0)
        {
            auto ack = std::make_shared<BCommand>(45, 4, nullptr);
            ack->AddParam(248, klhelper::SerializeParticipantIdentifier(partner));
            ack->AddParamUInt(1, sent - 1);
            video.session->HandleReceivedCommand(ack);
        }
        Advance(40);
    }

    EXPECT_EQ(qos.GetFrameRateLimit(), 26u);
    EXPECT_EQ(previews, 12);
    const auto parameters = TakeSent(41);
    ASSERT_EQ(parameters.size(), 1u);
    EXPECT_EQ(parameters[0].session, video.id);
    EXPECT_EQ(parameters[0].flags, kCamVideoFlags);
    std::shared_ptr<klmultimedia::IVideoCodec> decoder;
    klmultimedia::IVideoCodec::CreateDecoder(decoder, parameters[0].command);
    ASSERT_TRUE(decoder && decoder->IsInitialised());

    // The divisor starts at 2: every second frame is encoded.
    const auto frames = TakeSent(44);
    ASSERT_EQ(frames.size(), 6u);
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        SCOPED_TRACE(i);
        const BCommand& frame = frames[i].command;
        EXPECT_EQ(frames[i].session, video.id);
        EXPECT_EQ(frames[i].flags, kCamVideoFlags);
        EXPECT_EQ(frame.GetParamUChar(254).second, 4);
        EXPECT_EQ(frame.GetParamUInt(245).second, 5u);
        EXPECT_EQ(frame.GetParamUInt(2).second, i);
        const klhelper::ByteArrayTuple bytes = frame.GetParam(1);
        const auto decoded = decoder->Process(
            std::make_shared<klmultimedia::CVideoFrame>(bytes.Data(), bytes.Length(), false));
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->GetWidth(), 640u);
        ASSERT_EQ(decoded->GetHeight(), 480u);
        // libtheora's picture of the frame that was encoded (the second,
        // fourth, …) against its source luma.
        const CameraTestPicture& source = pictures[2 * i + 1];
        double squared = 0;
        for (int y = 0; y < 480; ++y)
        {
            for (int x = 0; x < 640; ++x)
            {
                const double d =
                    double(decoded->GetBuffer()[y * decoded->GetStride() + x]) - source.Luma(x, y);
                squared += d * d;
            }
        }
        const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / (640.0 * 480.0) + 1e-9));
        EXPECT_GT(psnr, 30.0);
    }
}

TEST_F(CameraTest, AProcessorOfTheProcessCameraFeedsTheCameraOfEachFramesTime)
{
    // The own tile's capture runs for its preview long before own video is
    // switched on, and with it the camera made.
    const TestSession video = AddSession(33, 3);
    AddWatcher(video, ParticipantIdentifier(7, 1));
    const auto processor = klmultimedia::CameraFrameProcessor::ForProcessCamera();
    const auto feed = [&](int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const CameraTestPicture picture(640, 480, shift++);
            processor->UpdateVideoFormat(picture.Buffer());
            processor->ProcessVideoFrame(picture.Buffer());
            Advance(40);
        }
    };
    feed(2);
    EXPECT_TRUE(TakeSent(44).empty()) << "no camera, nothing encoded";

    MakeCamera();
    feed(4);
    EXPECT_EQ(TakeSent(44).size(), 2u) << "every second frame encoded";

    // A camera switched off and on again is a new one: the processor follows.
    // The camera's pending events hold it until the main thread ran them.
    camera.reset();
    auto& loop = klplatform::MainLoop::Instance();
    loop.Post([&loop] { loop.Stop(0); });
    loop.Run();
    ASSERT_FALSE(CCamera::GetInstance());
    TakeSent(44);
    feed(2);
    EXPECT_TRUE(TakeSent(44).empty());
    MakeCamera();
    // The old camera's end closed the session's video; own video opens it
    // again for the new one.
    video.session->SetActiveAVChannels(3);
    AddWatcher(video, ParticipantIdentifier(7, 1));
    feed(4);
    EXPECT_FALSE(TakeSent(44).empty()) << "the new camera encodes";
}

TEST_F(CameraTest, ACapturedFrameThatDoesNotMatchTheCameraFormatIsDropped)
{
    AddSession(42, 3);
    MakeCamera();
    kltest::LogFileCapture log;
    klmultimedia::CameraFrameProcessor processor(camera);
    // Rows padded to 1344 bytes: the buffer is not what 640 × 480 'yuvs'
    // holds, and is never read as if it were.
    std::vector<std::uint8_t> padded(1344 * 480, 128);
    CameraImageBuffer buffer;
    buffer.pixelFormat = kYuvs;
    buffer.width = 640;
    buffer.height = 480;
    buffer.bytesPerRow = 1344;
    buffer.baseAddress = padded.data();
    for (int i = 0; i < 4; ++i)
    {
        processor.UpdateVideoFormat(buffer);
        processor.ProcessVideoFrame(buffer);
    }
    EXPECT_TRUE(TakeSent(44).empty());
    EXPECT_EQ(log.CountContaining("Camera: captured frame does not match the camera format"), 1u)
        << log.Text();
    // The same camera takes frames of the right size afterwards.
    Capture(2);
    EXPECT_EQ(TakeSent(44).size(), 1u);
}

TEST_F(CameraTest, MotionJpegFramesAreDecodedCroppedAndEncoded)
{
    if (!kltest::ToolAvailable("cjpeg"))
    {
        GTEST_SKIP() << "cjpeg is not installed";
    }
    // cjpeg's 960 × 720 pictures of a grey ramp, two positions of it (the
    // encoder makes nothing of a repeated picture): larger than the encoder,
    // so every converted picture is cropped to 640 × 480.
    const kltest::TempDir dir;
    const int shifts[2] = {0, 50};
    std::vector<std::uint8_t> jpegs[2];
    for (int k = 0; k < 2; ++k)
    {
        const std::string header = "P6\n960 720\n255\n";
        std::vector<std::uint8_t> ppm(header.begin(), header.end());
        for (int y = 0; y < 720; ++y)
        {
            for (int x = 0; x < 960; ++x)
            {
                ppm.insert(ppm.end(), 3, static_cast<std::uint8_t>(40 + (x + y + shifts[k]) % 170));
            }
        }
        kltest::WriteBytes(dir.File("ramp.ppm"), ppm);
        ASSERT_EQ(kltest::RunProcess({"cjpeg", "-quality", "90", "-outfile", dir.File("ramp.jpg"),
                                      dir.File("ramp.ppm")})
                      .exitStatus,
                  0);
        jpegs[k] = kltest::ReadBytes(dir.File("ramp.jpg"));
        ASSERT_FALSE(jpegs[k].empty());
    }

    AddSession(43, 3);
    MakeCamera();
    kltest::LogFileCapture log;
    camera->SetCaptureFormat(960, 720, 0x47504A4D);
    VideoFormat format = camera->GetCameraFormat();
    ASSERT_EQ(format.pixelFormat, klmultimedia::KLC_MJPG);
    for (int i = 0; i < 6; ++i)
    {
        std::vector<std::uint8_t>& jpeg = jpegs[(i / 2) % 2];
        camera->OnCapturedFrame(std::make_shared<klmultimedia::CVideoFrame>(
            format, jpeg.data(), static_cast<std::uint32_t>(jpeg.size()), false));
        Advance(40);
    }
    const auto parameters = TakeSent(41);
    ASSERT_EQ(parameters.size(), 1u);
    std::shared_ptr<klmultimedia::IVideoCodec> decoder;
    klmultimedia::IVideoCodec::CreateDecoder(decoder, parameters[0].command);
    ASSERT_TRUE(decoder && decoder->IsInitialised());
    const auto frames = TakeSent(44);
    ASSERT_EQ(frames.size(), 3u) << log.Text();
    for (std::size_t index = 0; index < frames.size(); ++index)
    {
        SCOPED_TRACE(index);
        const klhelper::ByteArrayTuple bytes = frames[index].command.GetParam(1);
        const auto decoded = decoder->Process(
            std::make_shared<klmultimedia::CVideoFrame>(bytes.Data(), bytes.Length(), false));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->GetWidth(), 640u);
        // The crop is centred: the picture's centre is the ramp's.
        const std::uint8_t luma = decoded->GetBuffer()[240 * decoded->GetStride() + 320];
        // Frames 2, 4 and 6 were encoded: pictures 0, 1 and 0.
        EXPECT_NEAR(luma, 40 + (480 + 360 + shifts[index % 2]) % 170, 12);
    }
}

TEST_F(CameraTest, TheFrameRateLimitRaisesTheDivisor)
{
    const TestSession video = AddSession(33, 3);
    // One partner never acknowledges (and so never counts as unreachable),
    // the other stops after its first acknowledgement.
    const ParticipantIdentifier silent(7, 2);
    const ParticipantIdentifier stalling(7, 3);
    AddWatcher(video, silent);
    AddWatcher(video, stalling);
    MakeCamera();
    Capture(4);  // frames 2 and 4: sequences 0 and 1
    camera->OnVideoAck(video.id, stalling, 1);
    TakeSent(44);

    // Limit 26: the divisor stays the camera's own (2).
    Capture(4);
    EXPECT_EQ(TakeSent(44).size(), 2u);

    // One partner stops acknowledging for more than 10 s: it is unreachable
    // and the limit drops to 2, so only every 13th frame goes out. The next
    // frame sent is the one that finds it so.
    Advance(10001);
    Capture(2);
    ASSERT_EQ(TakeSent(44).size(), 1u);
    ASSERT_EQ(qos.GetFrameRateLimit(), 2u);
    ASSERT_FALSE(qos.AreAllParticipantsDisconnected());
    Capture(26);
    EXPECT_EQ(TakeSent(44).size(), 2u);
}

TEST_F(CameraTest, WhileAllPartnersAreUnreachableNoFrameIsEncodedAndTheDropsAreReported)
{
    const TestSession video = AddSession(34, 3);
    const ParticipantIdentifier partner(7, 4);
    AddWatcher(video, partner);
    MakeCamera();
    Capture(4);
    camera->OnVideoAck(video.id, partner, 1);
    Advance(10001);
    Capture(2);  // the frame that finds the partner unreachable
    TakeSent(44);
    ASSERT_TRUE(qos.AreAllParticipantsDisconnected());

    kltest::LogFileCapture log;
    Capture(100);  // 4 s of frames, the first report 10 s after the first frame
    EXPECT_TRUE(TakeSent(44).empty());
    EXPECT_TRUE(
        log.Contains("Camera: currently dropping frames, flips 1, dropped 1 since 10000 ms"))
        << log.Text();
    Advance(6100);
    Capture(1);
    EXPECT_TRUE(
        log.Contains("Camera: currently dropping frames, flips 0, dropped 99 since 10000 ms"))
        << log.Text();

    // Acknowledgements return: frames flow again, and the report says so.
    camera->OnVideoAck(video.id, partner, 2);
    Capture(2);
    EXPECT_EQ(TakeSent(44).size(), 1u);
    Advance(10000);
    Capture(1);
    EXPECT_TRUE(
        log.Contains("Camera: currently not dropping frames, flips 1, dropped 1 since 10000 ms"))
        << log.Text();
}

TEST_F(CameraTest, AnIgnoredPartnerLimitsTheCameraToFiveFramesASecond)
{
    const TestSession video = AddSession(35, 3);
    const ParticipantIdentifier partner(7, 5);
    AddWatcher(video, partner);
    MakeCamera();
    kltest::LogFileCapture log;
    camera->IgnoreParticipant(partner, true);
    EXPECT_TRUE(log.Contains("Camera::IgnoreParticipant: participant"));
    EXPECT_TRUE(log.Contains("is ignored for sendahead."));
    EXPECT_TRUE(log.Contains(
        "Camera::OptimizeEncParameters: waiting for participant, limiting framerate to 4 fps."));
    auto state = camera->GetEncodingState();
    EXPECT_EQ(state.frameDivisor, 5);
    EXPECT_EQ(state.currentFps, 5);
    EXPECT_EQ(state.captureWidth, 320u);
    EXPECT_EQ(state.captureHeight, 240u);

    camera->IgnoreParticipant(partner, false);
    EXPECT_TRUE(log.Contains("is not ignored for sendahead."));
    state = camera->GetEncodingState();
    EXPECT_EQ(state.currentFps, 6) << "one step up from 5 at a time";
}

TEST(CameraDivisorTest, TheWantedRateSelectsTheClosestDivisorTheFirstOnATie)
{
    const struct
    {
        int wanted;
        int divisor;
    } cases[] = {{26, 1}, {25, 1}, {12, 2}, {10, 2}, {9, 3}, {8, 3}, {6, 4}, {5, 5}, {4, 5}};
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.wanted);
        EXPECT_EQ(CCamera::ChooseFrameDivisor(each.wanted), each.divisor);
    }
}

// The partner's acknowledgements measure about 111 kB/s against frames of
// about 11 kB: too little for 12 frames a second.
void FeedScarceBandwidth(CAudioVideoQoS& qos, CCamera& camera,
                         kltest::ManualMeasurementClock& clock, std::uint32_t session,
                         const ParticipantIdentifier& partner)
{
    for (std::uint32_t sequence = 0; sequence < 100; ++sequence)
    {
        const bool big = sequence % 2 == 1;
        qos.OnFrameSent(sequence, clock.NowMicroseconds(), big ? 10000 : 1000);
        const std::uint32_t roundTripMs = big ? 100 : 10;
        clock.AdvanceMicroseconds(std::int64_t{roundTripMs} * 1000);
        clock.AdvanceMilliseconds(roundTripMs);
        camera.OnVideoAck(session, partner, sequence);
    }
}

TEST_F(CameraTest, TheQualityModeBoundsTheFrameRateAndTheWidth)
{
    const struct
    {
        int mode;
        bool scarce;
        int fps;
        std::uint32_t captureWidth;
    } cases[] = {
        {CCamera::kModeAutomatic, false, 25, 640},  {CCamera::kModeHighQuality, false, 25, 640},
        {CCamera::kModeLowQuality, false, 12, 320}, {CCamera::kModeAutomatic, true, 8, 640},
        {CCamera::kModeHighQuality, true, 12, 640}, {CCamera::kModeLowQuality, true, 8, 320},
    };
    const TestSession video = AddSession(36, 3);
    std::int32_t partnerNumber = 10;
    for (const auto& each : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << each.mode << " scarce " << each.scarce);
        // The previous camera's end closed the session's video.
        video.session->SetActiveAVChannels(3);
        const ParticipantIdentifier partner(8, partnerNumber++);
        AddWatcher(video, partner);
        MakeCamera(each.mode);
        if (each.scarce)
        {
            FeedScarceBandwidth(qos, *camera, *clock, video.id, partner);
        }
        camera->OptimizeEncParameters(false);
        const auto state = camera->GetEncodingState();
        EXPECT_EQ(state.currentFps, each.fps);
        EXPECT_EQ(state.captureWidth, each.captureWidth);
        camera.reset();
        qos.RemoveParticipant(partner);
    }
}

TEST_F(CameraTest, TheEncodeWidthChoosesTheCaptureSize)
{
    const struct
    {
        std::int32_t viewWidth;
        int cameraWidth;
        int cameraHeight;
        std::uint32_t captureWidth;
        std::uint32_t captureHeight;
        std::int32_t scaleMode;
        // The first encoder is 640 × 480 at full scale.
        bool newEncoder;
    } cases[] = {
        {464, 640, 480, 320, 240, 2, true},
        {470, 640, 480, 320, 240, 2, true},  // rounded down to 464
        {464, 320, 240, 320, 240, 1, true},
        {480, 640, 480, 640, 480, 1, false},
    };
    const TestSession video = AddSession(37, 3);
    std::int32_t partnerNumber = 20;
    for (const auto& each : cases)
    {
        SCOPED_TRACE(testing::Message() << each.viewWidth << " on " << each.cameraWidth);
        video.session->SetActiveAVChannels(3);
        const ParticipantIdentifier partner(8, partnerNumber++);
        qos.UpdateParticipant(video.session, partner, std::nullopt, true, each.viewWidth,
                              each.viewWidth * 3 / 4, std::nullopt, std::nullopt);
        MakeCamera();
        Capture(1, each.cameraWidth, each.cameraHeight);
        camera->OptimizeEncParameters(false);
        auto state = camera->GetEncodingState();
        EXPECT_EQ(state.captureWidth, each.captureWidth);
        EXPECT_EQ(state.captureHeight, each.captureHeight);
        EXPECT_EQ(state.scaleMode, each.scaleMode);
        EXPECT_EQ(state.reinitNeeded, each.newEncoder);
        // The next frame makes the encoder of that size and tells the session.
        TakeSent(41);
        Capture(1, each.cameraWidth, each.cameraHeight);
        state = camera->GetEncodingState();
        EXPECT_EQ(state.encoderFormat.width, each.captureWidth);
        EXPECT_EQ(state.encoderFormat.height, each.captureHeight);
        EXPECT_EQ(state.encoderFormat.scaleDivisor, each.scaleMode);
        const auto parameters = TakeSent(41);
        ASSERT_EQ(parameters.size(), each.newEncoder ? 1u : 0u);
        if (each.newEncoder)
        {
            EXPECT_EQ(parameters[0].command.GetParamUInt(30).second, each.captureWidth);
            EXPECT_EQ(parameters[0].command.GetParamUInt(31).second, each.captureHeight);
        }
        camera.reset();
        qos.RemoveParticipant(partner);
    }
}

TEST_F(CameraTest, ASessionThatOpensVideoGetsTheEncoderParameters)
{
    const TestSession joining = AddSession(38, 1);
    MakeCamera();
    Capture(1);  // the camera has its encoder, nobody watches yet
    EXPECT_TRUE(TakeSent(41).empty());
    ASSERT_TRUE(klmultimedia::GetMediaServices().camera);

    klmultimedia::MultiMediaChannels channels;
    channels.SetActiveChannels(1, joining.session);
    EXPECT_TRUE(TakeSent(41).empty()) << "audio alone needs no video parameters";
    channels.SetActiveChannels(3, joining.session);
    const auto parameters = TakeSent(41);
    ASSERT_EQ(parameters.size(), 1u);
    EXPECT_EQ(parameters[0].session, joining.id);
    EXPECT_EQ(parameters[0].flags, kCamVideoFlags);
    std::shared_ptr<klmultimedia::IVideoCodec> decoder;
    klmultimedia::IVideoCodec::CreateDecoder(decoder, parameters[0].command);
    EXPECT_TRUE(decoder && decoder->IsInitialised());
    EXPECT_TRUE(camera->GetEncodingState().reinitNeeded);
}

TEST_F(CameraTest, TheCamerasEndTellsEverySessionWithVideoThatItStopped)
{
    AddSession(39, 3);
    AddSession(40, 2);
    AddSession(41, 1);
    MakeCamera();
    EXPECT_TRUE(camera->IsReady());
    EXPECT_TRUE(camera->IsReadyForRecording());
    EXPECT_EQ(CCamera::GetInstance(), camera);
    EXPECT_EQ(CCamera::GetOrCreate(CCamera::kModeLowQuality), camera);
    const std::weak_ptr<CCamera> weak = camera;
    camera.reset();
    EXPECT_TRUE(weak.expired()) << "neither the services nor the slot keep it";
    EXPECT_FALSE(CCamera::GetInstance());
    EXPECT_FALSE(klmultimedia::GetMediaServices().camera);

    const auto stopped = TakeSent(42);
    ASSERT_EQ(stopped.size(), 2u);
    for (const auto& sent : stopped)
    {
        EXPECT_TRUE(sent.session == 39 || sent.session == 40) << sent.session;
        EXPECT_EQ(sent.flags, kCamVideoFlags);
        EXPECT_EQ(sent.command.GetParamUChar(1).second, 2);
        EXPECT_EQ(sent.command.GetParamUInt(245).second, 5u);
    }
    EXPECT_EQ(sessions[0].session->GetRawActiveAVChannels(), 1u);
    EXPECT_EQ(sessions[1].session->GetRawActiveAVChannels(), 0u);
    EXPECT_EQ(sessions[2].session->GetRawActiveAVChannels(), 1u);
}

}  // namespace
