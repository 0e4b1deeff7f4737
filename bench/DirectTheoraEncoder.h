#pragma once

#include <theora/theora.h>

#include <cstdint>

#include "media/video/CVideoFrame.h"

namespace klbench
{

// libtheora's encoder alone, through its classic interface with the
// settings the product's Theora codec gives it (default quality, the same
// key-frame rules): the baseline the video benchmarks set the codec
// beside.
class DirectTheoraEncoder
{
public:
    DirectTheoraEncoder(int width, int height, int quality) : m_width(width), m_height(height)
    {
        theora_info info;
        theora_info_init(&info);
        info.width = info.frame_width = static_cast<ogg_uint32_t>(width);
        info.height = info.frame_height = static_cast<ogg_uint32_t>(height);
        info.fps_numerator = 30000000;
        info.fps_denominator = 1000000;
        info.colorspace = OC_CS_UNSPECIFIED;
        info.pixelformat = OC_PF_420;
        info.quality = quality;
        info.quick_p = 1;
        info.dropframes_p = 1;
        info.keyframe_auto_p = 1;
        info.keyframe_frequency = 64;
        info.keyframe_frequency_force = 64;
        info.keyframe_auto_threshold = 85;
        info.keyframe_mindistance = 12;
        info.noise_sensitivity = 1;
        info.sharpness = 2;
        m_ready = theora_encode_init(&m_state, &info) == 0;
        theora_info_clear(&info);
    }
    ~DirectTheoraEncoder()
    {
        if (m_ready)
        {
            theora_clear(&m_state);
        }
    }
    DirectTheoraEncoder(const DirectTheoraEncoder&) = delete;
    DirectTheoraEncoder& operator=(const DirectTheoraEncoder&) = delete;

    bool Ready() const { return m_ready; }

    // A YV12 picture in one block (Y, then V, then U); the packet's length,
    // -1 when libtheora refused the picture.
    long EncodeYV12(std::uint8_t* picture)
    {
        const int luma = m_width * m_height;
        return Encode(picture, m_width, picture + luma * 5 / 4, picture + luma, m_width / 2);
    }
    // A YV12 frame with its own strides.
    long Encode(const klmultimedia::CVideoFrame& picture)
    {
        return Encode(picture.GetBuffer(), picture.GetStride(), picture.GetUPlane(),
                      picture.GetVPlane(), static_cast<int>(picture.GetChromaStride()));
    }

private:
    long Encode(std::uint8_t* y, int yStride, std::uint8_t* u, std::uint8_t* v, int uvStride)
    {
        yuv_buffer buffer;
        buffer.y_width = m_width;
        buffer.y_height = m_height;
        buffer.y_stride = yStride;
        buffer.uv_width = m_width / 2;
        buffer.uv_height = m_height / 2;
        buffer.uv_stride = uvStride;
        buffer.y = y;
        buffer.u = u;
        buffer.v = v;
        ogg_packet packet;
        if (theora_encode_YUVin(&m_state, &buffer) != 0 ||
            theora_encode_packetout(&m_state, 0, &packet) != 1)
        {
            return -1;
        }
        return packet.bytes;
    }

    const int m_width;
    const int m_height;
    theora_state m_state{};
    bool m_ready = false;
};

}  // namespace klbench
