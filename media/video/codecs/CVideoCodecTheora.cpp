#include "media/video/codecs/CVideoCodecTheora.h"

#include <cstring>
#include <exception>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "media/video/CVideoFormatException.h"
#include "media/video/codecs/TheoraInitCommand.h"
#include "media/video/codecs/TheoraLibrary.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klmultimedia
{

namespace
{

constexpr std::int64_t kFramesPerSecondNumerator = 30000000;
constexpr std::int64_t kFramesPerSecondDenominator = 1000000;
constexpr int kKeyframeFrequency = 64;
constexpr int kKeyframeAutoThreshold = 85;
constexpr int kKeyframeMinDistance = 12;
constexpr int kNoiseSensitivity = 1;
constexpr int kSharpness = 2;

int ReadQualitySetting()
{
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return CVideoCodecTheora::kDefaultQuality;
    }
    try
    {
        return settings->GetInt(klshared::UserSettingsKeys::MultiMedia_VideoTheoraQuality);
    }
    catch (const std::exception& error)
    {
        klhelper::LogException(L"VideoCodec: Theora quality not readable", error);
        return CVideoCodecTheora::kDefaultQuality;
    }
}

klhelper::ByteArrayTuple CopyPacket(const ogg_packet& packet)
{
    return klhelper::ByteArrayTuple::Copy(packet.packet, static_cast<std::uint32_t>(packet.bytes));
}

// A packet over a command parameter's bytes; libtheora only reads them.
ogg_packet PacketOver(const klhelper::ByteArrayTuple& bytes)
{
    ogg_packet packet;
    std::memset(&packet, 0, sizeof(packet));
    packet.packet = bytes.Data();
    packet.bytes = bytes.Length();
    return packet;
}

}  // namespace

struct CVideoCodecTheora::LibraryState
{
    // Null when the libraries cannot be loaded: the codec stays unusable.
    const TheoraCalls* const calls = SystemTheoraCalls();
    theora_state state;
    bool set = false;
    // The last packet given to the decoder, for its key-frame flag.
    ogg_packet lastPacket;

    LibraryState()
    {
        std::memset(&state, 0, sizeof(state));
        std::memset(&lastPacket, 0, sizeof(lastPacket));
    }
    ~LibraryState()
    {
        if (set)
        {
            calls->clear(&state);
        }
    }
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;
};

CVideoCodecTheora::CVideoCodecTheora(const VideoFormat& format,
                                     std::shared_ptr<klhelper::BCommand>& initCommand)
    : m_mode(kModeEncoder),
      m_state(std::make_unique<LibraryState>()),
      m_format(format),
      m_input(KLC_YV12, format.scaleDivisor)
{
    InitialiseEncoder(initCommand);
}

CVideoCodecTheora::CVideoCodecTheora(const klhelper::BCommand& initCommand)
    : m_mode(kModeDecoder), m_state(std::make_unique<LibraryState>()), m_input(KLC_YV12, 1)
{
    InitialiseDecoder(initCommand);
}

CVideoCodecTheora::~CVideoCodecTheora() = default;

void CVideoCodecTheora::InitialiseEncoder(std::shared_ptr<klhelper::BCommand>& initCommand)
{
    TheoraInitParameters parameters;
    parameters.width = static_cast<std::int32_t>(m_format.width);
    parameters.height = static_cast<std::int32_t>(m_format.height);
    // Without header packets until they are known: a failed set-up still
    // hands the caller a command with the geometry.
    initCommand = parameters.Write();
    // Without the encoder library (logged once where it was looked for) the
    // encoder produces nothing; the decoders still show the partners.
    if (!m_state->calls || !m_state->calls->CanEncode())
    {
        return;
    }
    const TheoraCalls& theora = *m_state->calls;

    theora_info info;
    theora.infoInit(&info);
    info.width = m_format.width;
    info.height = m_format.height;
    info.frame_width = m_format.width;
    info.frame_height = m_format.height;
    info.offset_x = 0;
    info.offset_y = 0;
    info.fps_numerator = static_cast<ogg_uint32_t>(kFramesPerSecondNumerator);
    info.fps_denominator = static_cast<ogg_uint32_t>(kFramesPerSecondDenominator);
    info.colorspace = OC_CS_UNSPECIFIED;
    info.pixelformat = OC_PF_420;
    info.target_bitrate = 0;
    info.quality = ReadQualitySetting();
    info.quick_p = 1;
    info.dropframes_p = 1;
    info.keyframe_auto_p = 1;
    info.keyframe_frequency = kKeyframeFrequency;
    info.keyframe_frequency_force = kKeyframeFrequency;
    info.keyframe_data_target_bitrate = static_cast<ogg_uint32_t>(info.target_bitrate * 1.5);
    info.keyframe_auto_threshold = kKeyframeAutoThreshold;
    info.keyframe_mindistance = kKeyframeMinDistance;
    info.noise_sensitivity = kNoiseSensitivity;
    info.sharpness = kSharpness;

    const int result = theora.encodeInit(&m_state->state, &info);
    if (result != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"Error init thoea %1%") % result,
                      klhelper::LogLevelError);
        theora.infoClear(&info);
        return;
    }
    m_state->set = true;

    // A header the library could not make leaves the encoder without an
    // init command a peer could decode from: it produces nothing.
    ogg_packet packet{};
    theora_comment comment;
    theora.commentInit(&comment);
    int failed = theora.encodeHeader(&m_state->state, &packet);
    if (failed == 0)
    {
        parameters.headers[0] = CopyPacket(packet);
        packet = ogg_packet{};
        failed = theora.encodeComment(&comment, &packet);
    }
    if (failed == 0)
    {
        parameters.headers[1] = CopyPacket(packet);
        // The comment packet is the caller's to free.
        _ogg_free(packet.packet);
        packet = ogg_packet{};
        failed = theora.encodeTables(&m_state->state, &packet);
    }
    if (failed == 0)
    {
        parameters.headers[2] = CopyPacket(packet);
    }
    theora.commentClear(&comment);
    theora.infoClear(&info);
    if (failed != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"VideoCodec: the Theora header packets could not be "
                                          L"made (%1%)") %
                          failed,
                      klhelper::LogLevelError);
        return;
    }

    initCommand = parameters.Write();
    m_initialised = true;
}

void CVideoCodecTheora::InitialiseDecoder(const klhelper::BCommand& initCommand)
{
    const TheoraInitParameters parameters = TheoraInitParameters::Read(initCommand);
    m_format.width = static_cast<std::uint32_t>(parameters.width);
    m_format.height = static_cast<std::uint32_t>(parameters.height);
    m_format.bitsPerPixel = 12;
    m_format.pixelFormat = KLC_YV12;
    m_format.planeCount = 3;
    m_format.scaleDivisor = 1;
    if (parameters.width < 1 || parameters.width > kMaxPeerWidth || parameters.height < 1 ||
        parameters.height > kMaxPeerHeight)
    {
        klhelper::Log(L"got garbage video parameters from peer", klhelper::LogLevelError);
        return;
    }
    if (!m_state->calls)
    {
        return;
    }
    const TheoraCalls& theora = *m_state->calls;

    theora_comment comment;
    theora.commentInit(&comment);
    theora_info info;
    theora.infoInit(&info);
    bool accepted = true;
    for (std::size_t index = 0; index < parameters.headers.size() && accepted; ++index)
    {
        ogg_packet packet = PacketOver(parameters.headers[index]);
        packet.b_o_s = index == 0 ? 1 : 0;
        packet.packetno = static_cast<ogg_int64_t>(index + 1);
        accepted = theora.decodeHeader(&info, &comment, &packet) == 0;
    }
    // The headers carry a geometry of their own, which libtheora allocates
    // for: it must lie within the same bounds, and the pictures must be
    // 4:2:0, as the frames that show them are.
    accepted = accepted && info.width <= static_cast<ogg_uint32_t>(kMaxPeerWidth) &&
               info.height <= static_cast<ogg_uint32_t>(kMaxPeerHeight) &&
               info.pixelformat == OC_PF_420;
    if (accepted)
    {
        accepted = theora.decodeInit(&m_state->state, &info) == 0;
        m_state->set = accepted;
    }
    theora.commentClear(&comment);
    theora.infoClear(&info);
    if (!accepted)
    {
        klhelper::Log(L"VideoCodec: the peer's Theora header packets were refused",
                      klhelper::LogLevelWarning);
        return;
    }
    m_initialised = true;
}

std::shared_ptr<CVideoFrame> CVideoCodecTheora::Process(const std::shared_ptr<CVideoFrame>& frame)
{
    if (!m_initialised || !frame)
    {
        return nullptr;
    }
    return m_mode == kModeEncoder ? Encode(*frame) : Decode(*frame);
}

std::shared_ptr<CVideoFrame> CVideoCodecTheora::Encode(const CVideoFrame& picture)
{
    const TheoraCalls& theora = *m_state->calls;
    const CVideoFrame* source = &picture;
    if (picture.GetPixelFormat() != KLC_YV12 ||
        picture.GetFormat().scaleDivisor != m_format.scaleDivisor)
    {
        if (!m_input.ConvertFrom(picture))
        {
            return nullptr;
        }
        source = &m_input;
    }

    yuv_buffer buffer;
    buffer.y_width = static_cast<int>(source->GetWidth());
    buffer.y_height = static_cast<int>(source->GetHeight());
    buffer.y_stride = source->GetStride();
    buffer.uv_width = buffer.y_width / 2;
    buffer.uv_height = buffer.y_height / 2;
    buffer.uv_stride = static_cast<int>(source->GetChromaStride());
    buffer.y = source->GetBuffer();
    buffer.u = source->GetUPlane();
    buffer.v = source->GetVPlane();
    if (buffer.y == nullptr || buffer.u == nullptr || buffer.v == nullptr ||
        theora.encodeYUVIn(&m_state->state, &buffer) != 0)
    {
        klhelper::Log(L"theora encode in failed", klhelper::LogLevelError);
        return nullptr;
    }

    ogg_packet packet;
    if (theora.encodePacketOut(&m_state->state, 0, &packet) != 1)
    {
        klhelper::Log(L"theora encode out failed", klhelper::LogLevelError);
        return nullptr;
    }
    return std::make_shared<CVideoFrame>(packet.packet, static_cast<std::uint32_t>(packet.bytes),
                                         theora.packetIsKeyframe(&packet) == 1);
}

std::shared_ptr<CVideoFrame> CVideoCodecTheora::Decode(const CVideoFrame& packet)
{
    const TheoraCalls& theora = *m_state->calls;
    ogg_packet& input = m_state->lastPacket;
    std::memset(&input, 0, sizeof(input));
    input.packet = packet.GetBuffer();
    input.bytes = packet.GetBufferSize();
    if (theora.decodePacketIn(&m_state->state, &input) < 0)
    {
        return nullptr;
    }
    yuv_buffer picture;
    if (theora.decodeYUVOut(&m_state->state, &picture) != 0)
    {
        return nullptr;
    }
    // The peer's geometry names the picture; planes smaller than it (a
    // stream that does not match its init command) would be read past.
    const int width = static_cast<int>(m_format.width);
    const int height = static_cast<int>(m_format.height);
    if (picture.y_width < width || picture.y_height < height || picture.uv_width < width / 2 ||
        picture.uv_height < height / 2 || picture.y_stride <= 0 || picture.uv_stride <= 0)
    {
        return nullptr;
    }
    try
    {
        return std::make_shared<CVideoFrame>(
            m_format, picture.y, static_cast<std::uint32_t>(picture.y_width * picture.y_height),
            picture.y_stride, picture.u, picture.v,
            static_cast<std::uint32_t>(picture.uv_width * picture.uv_height),
            static_cast<std::uint32_t>(picture.uv_stride), theora.packetIsKeyframe(&input) == 1);
    }
    catch (const CVideoFormatException&)
    {
        return nullptr;
    }
}

}  // namespace klmultimedia
