/*
 * Tests the Theora codec reached through the IVideoCodec factories, first against itself and then
 * beside ffmpeg. MakeEncoder yields a codec and an init command, and MakeDecoder builds the other
 * end from that command alone, so a test gives the decoder bad geometry or headers by altering a
 * copy of the command. Pictures go through Encode into packet bytes and through Decode back into a
 * picture. Later packets describe changes to earlier pictures, so a decoder must get them in the
 * order they were encoded, beginning with the key frame. Tests that run outside tools skip
 * themselves when a tool is missing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes/PropertyValue.h"
#include "core/wire/BCommand.h"
#include "media/video/CVideoFrame.h"
#include "media/video/codecs/CVideoCodecTheora.h"
#include "media/video/codecs/IVideoCodec.h"
#include "media/video/codecs/TheoraInitCommand.h"
#include "tests/media/video/TheoraStreamTools.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{

using klhelper::BCommand;
using klmultimedia::CVideoCodecTheora;
using klmultimedia::CVideoFrame;
using klmultimedia::IVideoCodec;
using klmultimedia::TheoraInitParameters;
using klmultimedia::VideoFormat;

// Width and height are those of the encoded picture, not of the camera's: 320 × 240 with a divisor
// of 2 takes a 640 × 480 source. The 12 bits are 8 of luma plus one sample of each chroma plane
// shared by four pixels.
VideoFormat YV12Format(std::uint32_t width, std::uint32_t height, std::int32_t scaleDivisor = 1)
{
    VideoFormat format;
    format.width = width;
    format.height = height;
    format.bitsPerPixel = 12;
    format.pixelFormat = klmultimedia::KLC_YV12;
    format.planeCount = 3;
    format.scaleDivisor = scaleDivisor;
    return format;
}

// The two results of CreateEncoder. Both members start null and the factory leaves them so for a
// codec type it refuses, hence the checks before a test dereferences either.
struct Encoder
{
    std::shared_ptr<IVideoCodec> codec;
    std::shared_ptr<BCommand> initCommand;
};

Encoder MakeEncoder(const VideoFormat& format)
{
    Encoder encoder;
    IVideoCodec::CreateEncoder(encoder.codec, encoder.initCommand, IVideoCodec::kCodecTypeTheora,
                               format);
    return encoder;
}

// A decoder that refuses its parameters still comes back as an object. Null means an unsupported
// codec type, while bad geometry or headers show only in IsInitialised(), so tests look at both.
std::shared_ptr<IVideoCodec> MakeDecoder(const BCommand& initCommand)
{
    std::shared_ptr<IVideoCodec> decoder;
    IVideoCodec::CreateDecoder(decoder, initCommand);
    return decoder;
}

// A picture over a caller's YV12 buffer.
std::shared_ptr<CVideoFrame> YV12Frame(std::vector<std::uint8_t>& buffer, std::uint32_t width,
                                       std::uint32_t height)
{
    // The buffer parameter is a non-const reference, so a temporary cannot be passed: the bytes
    // live in a variable of the caller that outlasts the frame.
    return std::make_shared<CVideoFrame>(YV12Format(width, height), buffer.data(),
                                         static_cast<std::uint32_t>(buffer.size()), false);
}

// A flat grey picture with a moving bright square, so that every packet
// carries something.
std::vector<std::uint8_t> SquarePicture(std::uint32_t width, std::uint32_t height, int step)
{
    // For 64 × 48 this is 4608 bytes: 3072 of luma and 768 for each chroma plane. 128 is mid-grey
    // in luma and no colour in chroma, so one fill serves all three planes.
    std::vector<std::uint8_t> buffer(width * height * 3 / 2, 128);
    for (std::uint32_t row = 0; row < 8 && row < height; ++row)
    {
        for (std::uint32_t column = 0; column < 8; ++column)
        {
            // The square moves two columns a step and wraps within its row: step 0 covers columns
            // 0 to 7, step 4 columns 8 to 15. The row and column bounds keep every write inside
            // the luma plane.
            buffer[row * width + (column + 2 * step) % width] = 235;
        }
    }
    return buffer;
}

// Empty bytes mean that the encoder gave no packet, so tests check them before decoding.
struct EncodedPacket
{
    std::vector<std::uint8_t> bytes;
    bool keyFrame = false;
};

EncodedPacket Encode(IVideoCodec& encoder, const std::shared_ptr<CVideoFrame>& picture)
{
    EncodedPacket packet;
    const std::shared_ptr<CVideoFrame> out = encoder.Process(picture);
    if (out)
    {
        // The bytes are copied, so the packet stays valid once `out` is released and the encoder
        // has gone on to the next picture.
        packet.bytes.assign(out->GetBuffer(), out->GetBuffer() + out->GetBufferSize());
        packet.keyFrame = out->IsKeyFrame();
    }
    return packet;
}

// Uses the constructor without a VideoFormat, the one for compressed bytes: the packet's geometry
// is known only to the decoder. A refused packet gives null.
std::shared_ptr<CVideoFrame> Decode(IVideoCodec& decoder, std::vector<std::uint8_t>& packet)
{
    return decoder.Process(std::make_shared<CVideoFrame>(
        packet.data(), static_cast<std::uint32_t>(packet.size()), false));
}

TEST(TheoraCodecTest, FactoriesRefuseOtherCodecTypesLoggingTheirValuesAndKeepTheResult)
{
    const kltest::LogFileCapture log;
    // A working codec rather than null as the starting value: a factory that cleared the result on
    // refusal would then be noticed as well as one that replaced it.
    const auto sentinel = MakeEncoder(YV12Format(64, 48)).codec;
    ASSERT_TRUE(sentinel);

    // Theora's type is 4, as the init command test below shows, so none of these may be accepted.
    for (const std::int32_t type : {0, 2, 5, -1})
    {
        SCOPED_TRACE(type);
        std::shared_ptr<IVideoCodec> result = sentinel;
        auto initCommand = std::make_shared<BCommand>(7);
        // Keeps the pointer for comparison: the factory must not swap the caller's command for one
        // of its own when it refuses.
        const auto given = initCommand;
        IVideoCodec::CreateEncoder(result, initCommand, type, YV12Format(64, 48));
        EXPECT_EQ(result, sentinel);
        EXPECT_EQ(initCommand, given);
        EXPECT_TRUE(log.Contains("VideoCodec: Codec " + std::to_string(type) + " not supported"));
    }

    struct DecoderCase
    {
        const char* name;
        std::shared_ptr<BCommand> command;
        std::string logged;
    };
    auto five = std::make_shared<BCommand>(41);
    five->AddParamUInt(1, 5);
    auto speex = std::make_shared<BCommand>(41);
    speex->AddParamUInt(1, 1);
    auto narrow = std::make_shared<BCommand>(41);
    // The value is Theora's own type, so the one-byte length alone causes the refusal.
    const std::uint8_t four = 4;
    narrow->AddParam(1, &four, 1);  // not 32-bit: no codec type
    const DecoderCase cases[] = {
        {"type 5", five, "5"},
        {"voice codec", speex, "1"},
        {"no parameter 1", std::make_shared<BCommand>(41), "0"},
        {"one-byte parameter 1", narrow, "0"},
        {"no command", nullptr, "0"},
    };
    for (const DecoderCase& each : cases)
    {
        SCOPED_TRACE(each.name);
        std::shared_ptr<IVideoCodec> result = sentinel;
        // This overload takes the command as a pointer, which is what lets the last case pass none
        // at all. A command that is absent or has no readable type is logged as type 0.
        IVideoCodec::CreateDecoder(result, each.command);
        EXPECT_EQ(result, sentinel);
        EXPECT_TRUE(log.Contains("VideoCodec: Codec " + each.logged +
                                 " not supported by this client version"));
    }
}

TEST(TheoraCodecTest, EncoderWritesTheInitCommandWithGeometryAndHeaders)
{
    kltest::SettingsTestHome home;
    const Encoder encoder = MakeEncoder(YV12Format(64, 48));
    ASSERT_TRUE(encoder.codec && encoder.initCommand);
    EXPECT_TRUE(encoder.codec->IsInitialised());
    const BCommand& command = *encoder.initCommand;
    EXPECT_EQ(command.GetCommandType(), 41);
    // The getters return the parameter's length in bytes beside its value, so these lines fix the
    // width on the wire too: one byte for 254, four for 245, two for 244.
    EXPECT_EQ(command.GetParamUChar(254), std::make_pair(1u, std::uint8_t{4}));
    EXPECT_EQ(command.GetParamUInt(245), std::make_pair(4u, 5u));
    EXPECT_EQ(command.GetParamUShort(244), std::make_pair(2u, std::uint16_t{1}));
    EXPECT_EQ(command.GetParamUInt(1), std::make_pair(4u, 4u));
    EXPECT_EQ(command.GetParamUInt(30), std::make_pair(4u, 64u));
    EXPECT_EQ(command.GetParamUInt(31), std::make_pair(4u, 48u));
    // The three Theora headers, each starting with its type and "theora".
    for (std::uint8_t index = 0; index < 3; ++index)
    {
        // Parameters 10, 11 and 12 hold the identification, comment and setup headers, in the
        // order a Theora decoder has to receive them.
        const klhelper::ByteArrayTuple header = command.GetParam(10 + index);
        // One type byte and the six letters of "theora"; the assertion stops the test before
        // shorter data would be read past its end.
        ASSERT_GE(header.Length(), 7u) << int(index);
        EXPECT_EQ(header.Data()[0], 0x80 + index);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.Data()) + 1, 6), "theora");
    }
    // Key frames at least every 64 pictures: the granule shift is 6.
    EXPECT_EQ(kltest::GranuleShift(command.GetParam(10)), 6);
    // The identification header's quality field: the setting's default.
    EXPECT_EQ(command.GetParam(10).Data()[40] >> 2, CVideoCodecTheora::kDefaultQuality);
    EXPECT_EQ(encoder.codec->GetFormat().width, 64u);
}

TEST(TheoraCodecTest, EncoderQualityComesFromTheUserSettings)
{
    kltest::SettingsTestHome home;
    const auto settings = std::make_shared<kltest::TestUserSettings>();
    klshared::SetUserSettings(settings);
    // Has to be set before the encoder is made, because the quality is written into the
    // identification header that the init command already carries when MakeEncoder returns.
    settings->SetProperty(L"MultiMedia\\VideoTheoraQuality", klhelper::PropertyValue(12), true,
                          klhelper::ChangedByLogic);
    const Encoder encoder = MakeEncoder(YV12Format(64, 48));
    // Taken back before the assertions, since a failing ASSERT leaves the function at once and
    // later tests would then run with these settings.
    klshared::SetUserSettings(nullptr);
    ASSERT_TRUE(encoder.initCommand);
    // Byte 40 of the identification header holds the quality in its upper six bits and the start
    // of the granule shift in the lower two, which the shift drops. A quality of 12 makes the byte
    // 48 to 51.
    EXPECT_EQ(encoder.initCommand->GetParam(10).Data()[40] >> 2, 12);
}

TEST(TheoraCodecTest, DecoderTakesOnlyGeometryWithinBounds)
{
    const Encoder encoder = MakeEncoder(YV12Format(64, 48));
    ASSERT_TRUE(encoder.initCommand);
    struct Case
    {
        // Signed, so that the table can hold negative sizes. The cast below sends −1 as
        // 4294967295, which the decoder must refuse like any other size out of bounds.
        std::int32_t width;
        std::int32_t height;
        bool accepted;
    };
    // The bounds are inclusive, 1 to 1024 by 1 to 768. Each refused case breaks one dimension
    // only, so a check missing for either side would show.
    const Case cases[] = {{1024, 768, true},  {1, 1, true},      {1025, 768, false},
                          {1024, 769, false}, {0, 480, false},   {640, 0, false},
                          {-1, 480, false},   {640, -480, false}};
    for (const Case& each : cases)
    {
        SCOPED_TRACE(std::to_string(each.width) + "x" + std::to_string(each.height));
        const kltest::LogFileCapture log;
        // A fresh copy for each case, with valid headers for 64 × 48. That 1 × 1 is accepted shows
        // that the geometry is not compared with the headers at this point.
        BCommand command(*encoder.initCommand);
        command.AddParamUInt(30, static_cast<std::uint32_t>(each.width));
        command.AddParamUInt(31, static_cast<std::uint32_t>(each.height));
        const auto decoder = MakeDecoder(command);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->IsInitialised(), each.accepted);
        EXPECT_EQ(log.Contains("got garbage video parameters from peer"), !each.accepted);
        // Holds for refused geometry too: the pixel format does not depend on the decoder having
        // been initialised.
        EXPECT_EQ(decoder->GetFormat().pixelFormat, klmultimedia::KLC_YV12);
        if (!each.accepted)
        {
            // The first byte has its top bit clear, as Theora's picture packets do, so this is not
            // merely a header packet being turned away.
            std::vector<std::uint8_t> packet = {0x00, 0x01, 0x02};
            EXPECT_FALSE(Decode(*decoder, packet));
        }
    }
}

TEST(TheoraCodecTest, RefusedInputGivesNothing)
{
    const Encoder encoder = MakeEncoder(YV12Format(64, 48));
    ASSERT_TRUE(encoder.initCommand);
    const auto decoder = MakeDecoder(*encoder.initCommand);
    ASSERT_TRUE(decoder && decoder->IsInitialised());
    {
        // A header packet where a picture belongs is refused, silently.
        const kltest::LogFileCapture log;
        const klhelper::ByteArrayTuple header = encoder.initCommand->GetParam(10);
        std::vector<std::uint8_t> packet(header.Data(), header.Data() + header.Length());
        EXPECT_FALSE(Decode(*decoder, packet));
        EXPECT_TRUE(log.Lines().empty()) << log.Text();
    }
    {
        // A picture of another size than the encoder's.
        const kltest::LogFileCapture log;
        // 32 × 32 against an encoder made for 64 × 48. The encoder is used again further down and
        // must still work after this refusal.
        std::vector<std::uint8_t> buffer = SquarePicture(32, 32, 0);
        EXPECT_FALSE(encoder.codec->Process(YV12Frame(buffer, 32, 32)));
        EXPECT_TRUE(log.Contains("theora encode in failed"));
    }
    {
        // Header packets that are not Theora's leave the decoder unusable.
        const kltest::LogFileCapture log;
        BCommand command(*encoder.initCommand);
        // The type byte is right and the codec's name is not, so the refusal must come from
        // reading beyond the first byte.
        const std::uint8_t junk[] = {0x80, 'x', 'y', 'z'};
        command.AddParam(10, junk, sizeof(junk));
        const auto refused = MakeDecoder(command);
        ASSERT_TRUE(refused);
        EXPECT_FALSE(refused->IsInitialised());
    }
    {
        // Header packets of a larger picture than a peer may send, under a
        // geometry within bounds: refused before libtheora allocates for it.
        const Encoder large = MakeEncoder(YV12Format(1040, 784));
        // Only the decoder has the 1024 × 768 limit, so the encoder can supply genuine headers
        // above it. 1040 × 784 is one 16-pixel macroblock more in each direction.
        ASSERT_TRUE(large.initCommand);
        BCommand command(*large.initCommand);
        // Without this geometry the command's own 1040 × 784 would be refused first, and the size
        // inside the headers would never be tested.
        command.AddParamUInt(30, 640);
        command.AddParamUInt(31, 480);
        const auto refused = MakeDecoder(command);
        ASSERT_TRUE(refused);
        EXPECT_FALSE(refused->IsInitialised());
    }
    {
        // A stream whose pictures are smaller than its init command says
        // gives nothing that would be read past its planes.
        BCommand command(*encoder.initCommand);
        // The reverse mismatch: 640 × 480 is claimed over headers for 64 × 48. Both are within
        // bounds, so the decoder initialises and the difference can be caught only when a picture
        // arrives.
        command.AddParamUInt(30, 640);
        command.AddParamUInt(31, 480);
        const auto liar = MakeDecoder(command);
        ASSERT_TRUE(liar && liar->IsInitialised());
        std::vector<std::uint8_t> buffer = SquarePicture(64, 48, 0);
        // The refused 32 × 32 picture gave no packet, so this is the encoder's first and does not
        // build on a picture that this decoder has not seen.
        EncodedPacket packet = Encode(*encoder.codec, YV12Frame(buffer, 64, 48));
        ASSERT_FALSE(packet.bytes.empty());
        EXPECT_FALSE(Decode(*liar, packet.bytes));
    }
}

TEST(TheoraCodecTest, DecoderGivesWhatTheEncoderWasGivenWithinTolerance)
{
    const Encoder encoder = MakeEncoder(YV12Format(64, 48));
    ASSERT_TRUE(encoder.initCommand);
    const auto decoder = MakeDecoder(*encoder.initCommand);
    ASSERT_TRUE(decoder && decoder->IsInitialised());
    // One encoder and one decoder serve all five steps, so steps 1 to 4 test pictures coded as
    // changes to the previous one.
    for (int step = 0; step < 5; ++step)
    {
        SCOPED_TRACE(step);
        std::vector<std::uint8_t> buffer = SquarePicture(64, 48, step);
        EncodedPacket packet = Encode(*encoder.codec, YV12Frame(buffer, 64, 48));
        // Only the first picture is a key frame: five pictures stay far below the interval of 64.
        EXPECT_EQ(packet.keyFrame, step == 0);
        const std::shared_ptr<CVideoFrame> picture = Decode(*decoder, packet.bytes);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->GetKind(), klmultimedia::kVideoFrameDecodedPicture);
        EXPECT_EQ(picture->GetPixelFormat(), klmultimedia::KLC_YV12);
        EXPECT_EQ(picture->IsKeyFrame(), packet.keyFrame);
        kltest::PlanarPicture source;
        source.width = 64;
        source.height = 48;
        source.y.assign(buffer.begin(), buffer.begin() + 64 * 48);
        // YV12 stores V before U: for 64 × 48 luma ends at byte 3072, V at 3840 and U at 4608.
        source.v.assign(buffer.begin() + 64 * 48, buffer.begin() + 64 * 48 * 5 / 4);
        source.u.assign(buffer.begin() + 64 * 48 * 5 / 4, buffer.end());
        // The codec is lossy, so closeness is measured instead of equality. With a peak of 255, 30
        // dB is a root mean square error of about 8.
        EXPECT_GT(kltest::Psnr(source, kltest::CopyPicture(*picture)), 30.0);
    }
}

// Names the first tool not found and leaves `missing` untouched when all are there. It only
// reports, because GTEST_SKIP returns from the function it stands in and so has to be in the test
// itself.
bool ToolsMissing(std::initializer_list<const char*> tools, std::string& missing)
{
    for (const char* tool : tools)
    {
        if (!kltest::ToolAvailable(tool))
        {
            missing = tool;
            return true;
        }
    }
    return false;
}

// Our stream, wrapped in Ogg, is valid for oggz-validate; ffmpeg reads its
// geometry and frame rate and decodes it close to the source pictures, to
// the sample as our own decoder does.
TEST(TheoraCodecTest, OurStreamIsValidOggTheoraThatFfmpegDecodes)
{
    std::string missing;
    if (ToolsMissing({"ffmpeg", "ffprobe", "oggz-validate"}, missing))
    {
        GTEST_SKIP() << missing << " is not installed (scripts/setup.sh installs it)";
    }
    constexpr std::uint32_t kStreamWidth = 320;
    constexpr std::uint32_t kStreamHeight = 240;
    constexpr int kStreamPictures = 30;
    const kltest::TempDir folder;
    const std::vector<kltest::PlanarPicture> source =
        kltest::MakeTestPattern(folder.Path(), kStreamWidth, kStreamHeight, kStreamPictures);
    // The loops below index `source` up to this count without checking, so a short pattern must
    // end the test here.
    ASSERT_EQ(source.size(), std::size_t{kStreamPictures});

    const Encoder encoder = MakeEncoder(YV12Format(kStreamWidth, kStreamHeight));
    ASSERT_TRUE(encoder.codec && encoder.codec->IsInitialised());
    const auto ours = MakeDecoder(*encoder.initCommand);
    ASSERT_TRUE(ours && ours->IsInitialised());
    // The writer takes the stream's headers from the same init command as our decoder, so ffmpeg
    // and our decoder start from identical parameters.
    kltest::TheoraOggWriter writer(TheoraInitParameters::Read(*encoder.initCommand));
    std::vector<kltest::PlanarPicture> decodedByUs;
    for (int index = 0; index < kStreamPictures; ++index)
    {
        std::vector<std::uint8_t> buffer = kltest::ToYV12Buffer(source[index]);
        EncodedPacket packet =
            Encode(*encoder.codec, YV12Frame(buffer, kStreamWidth, kStreamHeight));
        // The last argument is true for index 29 alone, the final picture. The same bytes go to
        // the file and to our decoder, which makes the comparison at the end exact.
        writer.Add(packet.bytes.data(), static_cast<std::uint32_t>(packet.bytes.size()),
                   packet.keyFrame, index == kStreamPictures - 1);
        const auto picture = Decode(*ours, packet.bytes);
        ASSERT_TRUE(picture) << index;
        decodedByUs.push_back(kltest::CopyPicture(*picture));
    }
    const std::string stream = folder.File("ours.ogg");
    kltest::WriteWholeFile(stream, writer.Bytes());

    const kltest::ProcessResult valid =
        kltest::RunProcess({"oggz-validate", stream}, kltest::ErrorOutput::Capture);
    EXPECT_EQ(valid.exitStatus, 0) << valid.output;

    // noprint_wrappers leaves out the section lines, so the output is just the four values and can
    // be compared whole.
    const kltest::ProcessResult probe = kltest::RunProcess(
        {"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,width,height,r_frame_rate",
         "-of", "default=noprint_wrappers=1", stream});
    EXPECT_EQ(probe.output, "codec_name=theora\nwidth=320\nheight=240\nr_frame_rate=30/1\n");

    const std::string raw = folder.File("decoded.yuv");
    // The passthrough mode writes each decoded picture once, with none repeated or dropped to even
    // out the rate; picture n of the file is therefore picture n of the source.
    const kltest::ProcessResult decoded =
        kltest::RunProcess({"ffmpeg", "-v", "error", "-y", "-i", stream, "-fps_mode", "passthrough",
                            "-f", "rawvideo", "-pix_fmt", "yuv420p", raw},
                           kltest::ErrorOutput::Capture);
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.output;
    const std::vector<kltest::PlanarPicture> decodedByFfmpeg =
        kltest::ReadI420File(raw, kStreamWidth, kStreamHeight);
    ASSERT_EQ(decodedByFfmpeg.size(), source.size());
    for (int index = 0; index < kStreamPictures; ++index)
    {
        // The distance to the source has a tolerance because encoding loses detail. The two
        // decoders must agree exactly, because Theora defines decoding down to the sample.
        SCOPED_TRACE(index);
        // About 42 dB at the default quality.
        EXPECT_GT(kltest::Psnr(source[index], decodedByFfmpeg[index]), 38.0);
        EXPECT_EQ(kltest::LargestDifference(decodedByFfmpeg[index], decodedByUs[index]), 0);
    }
}

// A camera's YUY2 picture for an encoder at half its size is converted
// before it is encoded: what comes out is the half-size picture (beside
// ffmpeg's scaling of the same picture, whose filter differs from ours).
TEST(TheoraCodecTest, AYuy2CameraPictureIsEncodedAtTheFormatsHalfSize)
{
    std::string missing;
    if (ToolsMissing({"ffmpeg"}, missing))
    {
        GTEST_SKIP() << missing << " is not installed (scripts/setup.sh installs it)";
    }
    const kltest::TempDir folder;
    const std::string packed = folder.File("camera.yuy2");
    const std::string halved = folder.File("half.yuv");
    // Both runs draw the same test picture: one stores it as the camera would deliver it at 640 ×
    // 480, the other lets ffmpeg scale it to the expected 320 × 240.
    for (const auto& [output, arguments] :
         {std::make_pair(packed, std::vector<std::string>{"-pix_fmt", "yuyv422"}),
          std::make_pair(halved,
                         std::vector<std::string>{"-vf", "scale=320:240", "-pix_fmt", "yuv420p"})})
    {
        std::vector<std::string> command = {
            "ffmpeg",    "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x480:rate=30",
            "-frames:v", "1"};
        // ffmpeg applies options to the file named after them, so these have to follow the input
        // and precede the output path.
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.insert(command.end(), {"-f", "rawvideo", output});
        ASSERT_EQ(kltest::RunProcess(command).exitStatus, 0) << output;
    }
    std::vector<std::uint8_t> camera = kltest::ReadWholeFile(packed);
    // YUY2 takes two bytes a pixel, 614400 in all. The frame below describes this buffer as a full
    // 640 × 480 picture, so a short file must stop the test.
    ASSERT_EQ(camera.size(), 640u * 480u * 2u);
    VideoFormat cameraFormat;
    cameraFormat.width = 640;
    cameraFormat.height = 480;
    cameraFormat.bitsPerPixel = 16;
    cameraFormat.pixelFormat = klmultimedia::KLC_YUY2;
    cameraFormat.planeCount = 1;
    const auto picture = std::make_shared<CVideoFrame>(
        cameraFormat, camera.data(), static_cast<std::uint32_t>(camera.size()), false);

    // The encoder gets the halved size and the divisor, while the picture passed to it keeps the
    // camera's size and pixel format.
    const Encoder encoder = MakeEncoder(YV12Format(320, 240, 2));
    ASSERT_TRUE(encoder.codec && encoder.codec->IsInitialised());
    EncodedPacket packet = Encode(*encoder.codec, picture);
    ASSERT_FALSE(packet.bytes.empty());
    EXPECT_TRUE(packet.keyFrame);
    const auto decoder = MakeDecoder(*encoder.initCommand);
    ASSERT_TRUE(decoder);
    const auto decoded = Decode(*decoder, packet.bytes);
    ASSERT_TRUE(decoded);
    const std::vector<kltest::PlanarPicture> expected = kltest::ReadI420File(halved, 320, 240);
    ASSERT_EQ(expected.size(), 1u);
    const kltest::PlanarPicture ours = kltest::CopyPicture(*decoded);
    EXPECT_EQ(ours.width, 320u);
    // About 39 dB.
    EXPECT_GT(kltest::Psnr(expected[0], ours), 32.0);
}

// ffmpeg's own Theora encoder (libtheora behind it), 4:2:0 as cameras send:
// our decoder, fed the packets of its Ogg stream, gives the pictures ffmpeg
// decodes from it.
TEST(TheoraCodecTest, FfmpegsStreamDecodesAsFfmpegDecodesIt)
{
    std::string missing;
    if (ToolsMissing({"ffmpeg"}, missing))
    {
        GTEST_SKIP() << missing << " is not installed (scripts/setup.sh installs it)";
    }
    constexpr std::uint32_t kStreamWidth = 320;
    constexpr std::uint32_t kStreamHeight = 240;
    const kltest::TempDir folder;
    const std::string stream = folder.File("theirs.ogg");
    // A key frame is asked for every 15 pictures, so the 40 pictures contain both key frames and
    // the pictures that build on them.
    const kltest::ProcessResult encoded =
        kltest::RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc=size=320x240:rate=30", "-frames:v", "40", "-pix_fmt",
                            "yuv420p", "-c:v", "libtheora", "-q:v", "6", "-g", "15", stream},
                           kltest::ErrorOutput::Capture);
    ASSERT_EQ(encoded.exitStatus, 0) << encoded.output;
    const std::string raw = folder.File("reference.yuv");
    const kltest::ProcessResult decoded =
        kltest::RunProcess({"ffmpeg", "-v", "error", "-y", "-i", stream, "-fps_mode", "passthrough",
                            "-f", "rawvideo", "-pix_fmt", "yuv420p", raw},
                           kltest::ErrorOutput::Capture);
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.output;
    const std::vector<kltest::PlanarPicture> reference =
        kltest::ReadI420File(raw, kStreamWidth, kStreamHeight);

    std::vector<std::vector<std::uint8_t>> packets =
        kltest::ReadOggPackets(kltest::ReadWholeFile(stream));
    // Three header packets precede the pictures. The check also keeps the unsigned `size() - 3`
    // below from wrapping round to a huge number.
    ASSERT_GT(packets.size(), 3u);
    // ffmpeg's headers are put into an init command, so they reach our decoder by the same way as
    // those of our own encoder.
    const auto decoder = MakeDecoder(*kltest::InitCommandFor(packets, kStreamWidth, kStreamHeight));
    ASSERT_TRUE(decoder && decoder->IsInitialised());
    ASSERT_EQ(packets.size() - 3, reference.size());
    int keyFrames = 0;
    // Packet 3 is the first picture and belongs to reference picture 0, hence the offset of 3
    // throughout the loop.
    for (std::size_t index = 3; index < packets.size(); ++index)
    {
        SCOPED_TRACE(index - 3);
        const auto picture = Decode(*decoder, packets[index]);
        ASSERT_TRUE(picture);
        keyFrames += picture->IsKeyFrame() ? 1 : 0;
        EXPECT_EQ(kltest::LargestDifference(kltest::CopyPicture(*picture), reference[index - 3]),
                  0);
    }
    // Pictures 0, 15 and 30 are the key frames; the next would be 45, beyond the end. The count
    // also shows that the decoder sets the flag on a foreign stream.
    EXPECT_EQ(keyFrames, 3) << "a key frame every 15 of 40 pictures";
}

}  // namespace
