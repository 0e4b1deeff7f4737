#pragma once

// What the Theora tests share: raw I420 pictures made by ffmpeg, an Ogg
// stream written and read with libogg (the form the reference tools take),
// and picture comparisons.

#include <ogg/ogg.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "media/video/CVideoFrame.h"
#include "media/video/codecs/TheoraInitCommand.h"
#include "tests/support/ProcessRunner.h"

namespace kltest
{

// One picture as three tightly packed planes (I420 order).
struct PlanarPicture
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> y;
    std::vector<std::uint8_t> u;
    std::vector<std::uint8_t> v;
};

inline std::vector<std::uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The pictures of a raw yuv420p file.
inline std::vector<PlanarPicture> ReadI420File(const std::string& path, std::uint32_t width,
                                               std::uint32_t height)
{
    const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
    const std::size_t luma = std::size_t{width} * height;
    const std::size_t chroma = luma / 4;
    std::vector<PlanarPicture> pictures;
    for (std::size_t at = 0; at + luma + 2 * chroma <= bytes.size(); at += luma + 2 * chroma)
    {
        PlanarPicture picture;
        picture.width = width;
        picture.height = height;
        picture.y.assign(bytes.begin() + at, bytes.begin() + at + luma);
        picture.u.assign(bytes.begin() + at + luma, bytes.begin() + at + luma + chroma);
        picture.v.assign(bytes.begin() + at + luma + chroma,
                         bytes.begin() + at + luma + 2 * chroma);
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

// ffmpeg's test pattern: `count` pictures of the size, as I420.
inline std::vector<PlanarPicture> MakeTestPattern(const std::string& folder, std::uint32_t width,
                                                  std::uint32_t height, int count)
{
    const std::string path = folder + "/pattern.yuv";
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const ProcessResult made = RunProcess(
        {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=30",
         "-frames:v", std::to_string(count), "-pix_fmt", "yuv420p", "-f", "rawvideo", path});
    if (made.exitStatus != 0)
    {
        return {};
    }
    return ReadI420File(path, width, height);
}

// The picture laid out as one YV12 buffer (Y, then V, then U).
inline std::vector<std::uint8_t> ToYV12Buffer(const PlanarPicture& picture)
{
    std::vector<std::uint8_t> buffer(picture.y);
    buffer.insert(buffer.end(), picture.v.begin(), picture.v.end());
    buffer.insert(buffer.end(), picture.u.begin(), picture.u.end());
    return buffer;
}

// What a decoded frame shows, copied out of its planes.
inline PlanarPicture CopyPicture(const klmultimedia::CVideoFrame& frame)
{
    PlanarPicture picture;
    picture.width = frame.GetWidth();
    picture.height = frame.GetHeight();
    const auto copyPlane = [](const std::uint8_t* plane, std::int64_t stride, std::uint32_t width,
                              std::uint32_t height, std::vector<std::uint8_t>& out)
    {
        for (std::uint32_t row = 0; row < height; ++row)
        {
            const std::uint8_t* line = plane + row * stride;
            out.insert(out.end(), line, line + width);
        }
    };
    copyPlane(frame.GetBuffer(), frame.GetStride(), picture.width, picture.height, picture.y);
    copyPlane(frame.GetUPlane(), frame.GetChromaStride(), picture.width / 2, picture.height / 2,
              picture.u);
    copyPlane(frame.GetVPlane(), frame.GetChromaStride(), picture.width / 2, picture.height / 2,
              picture.v);
    return picture;
}

// Peak signal-to-noise ratio of all three planes together (dB; 99 for equal
// pictures).
inline double Psnr(const PlanarPicture& a, const PlanarPicture& b)
{
    double squared = 0;
    std::size_t count = 0;
    for (const auto& [left, right] :
         {std::make_pair(&a.y, &b.y), std::make_pair(&a.u, &b.u), std::make_pair(&a.v, &b.v)})
    {
        for (std::size_t i = 0; i < left->size() && i < right->size(); ++i)
        {
            const double difference = double((*left)[i]) - double((*right)[i]);
            squared += difference * difference;
        }
        count += left->size();
    }
    if (squared == 0 || count == 0)
    {
        return 99;
    }
    return 10 * std::log10(255.0 * 255.0 / (squared / double(count)));
}

// The largest difference of one sample between two pictures of one size.
inline int LargestDifference(const PlanarPicture& a, const PlanarPicture& b)
{
    int largest = 0;
    for (const auto& [left, right] :
         {std::make_pair(&a.y, &b.y), std::make_pair(&a.u, &b.u), std::make_pair(&a.v, &b.v)})
    {
        if (left->size() != right->size())
        {
            return 256;
        }
        for (std::size_t i = 0; i < left->size(); ++i)
        {
            largest = std::max(largest, std::abs(int((*left)[i]) - int((*right)[i])));
        }
    }
    return largest;
}

// The key-frame granule shift of a Theora identification header.
inline int GranuleShift(const klhelper::ByteArrayTuple& identification)
{
    if (identification.Length() < 42)
    {
        return -1;
    }
    const std::uint8_t* bytes = identification.Data();
    return ((bytes[40] & 0x03) << 3) | (bytes[41] >> 5);
}

// Writes one Theora logical stream: the header packets on pages of their
// own, then the picture packets with their granule positions.
class TheoraOggWriter
{
public:
    explicit TheoraOggWriter(const klmultimedia::TheoraInitParameters& init)
        : m_shift(GranuleShift(init.headers[0]))
    {
        ogg_stream_init(&m_stream, 0x5EED);
        for (std::size_t index = 0; index < init.headers.size(); ++index)
        {
            ogg_packet packet = MakePacket(init.headers[index].Data(), init.headers[index].Length(),
                                           index == 0, false, 0);
            ogg_stream_packetin(&m_stream, &packet);
            if (index == 0)
            {
                Flush();
            }
        }
        Flush();
    }
    ~TheoraOggWriter() { ogg_stream_clear(&m_stream); }
    TheoraOggWriter(const TheoraOggWriter&) = delete;
    TheoraOggWriter& operator=(const TheoraOggWriter&) = delete;

    // One picture's packet; `last` ends the stream.
    void Add(const std::uint8_t* data, std::uint32_t size, bool keyFrame, bool last)
    {
        if (keyFrame)
        {
            m_lastKey = m_frame;
        }
        const std::int64_t granule = ((m_lastKey + 1) << m_shift) + (m_frame - m_lastKey);
        ++m_frame;
        ogg_packet packet = MakePacket(data, size, false, last, granule);
        ogg_stream_packetin(&m_stream, &packet);
        ogg_page page;
        while (ogg_stream_pageout(&m_stream, &page) != 0)
        {
            Append(page);
        }
        if (last)
        {
            Flush();
        }
    }

    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    ogg_packet MakePacket(const std::uint8_t* data, std::uint32_t size, bool first, bool last,
                          std::int64_t granule)
    {
        ogg_packet packet;
        std::memset(&packet, 0, sizeof(packet));
        packet.packet = const_cast<std::uint8_t*>(data);
        packet.bytes = size;
        packet.b_o_s = first ? 1 : 0;
        packet.e_o_s = last ? 1 : 0;
        packet.granulepos = granule;
        packet.packetno = m_packetNumber++;
        return packet;
    }
    void Flush()
    {
        ogg_page page;
        while (ogg_stream_flush(&m_stream, &page) != 0)
        {
            Append(page);
        }
    }
    void Append(const ogg_page& page)
    {
        m_bytes.insert(m_bytes.end(), page.header, page.header + page.header_len);
        m_bytes.insert(m_bytes.end(), page.body, page.body + page.body_len);
    }

    ogg_stream_state m_stream;
    const int m_shift;
    std::int64_t m_frame = 0;
    std::int64_t m_lastKey = 0;
    std::int64_t m_packetNumber = 0;
    std::vector<std::uint8_t> m_bytes;
};

// The packets of the first logical stream of an Ogg file, in order.
inline std::vector<std::vector<std::uint8_t>> ReadOggPackets(const std::vector<std::uint8_t>& file)
{
    std::vector<std::vector<std::uint8_t>> packets;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* room = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
    std::memcpy(room, file.data(), file.size());
    ogg_sync_wrote(&sync, static_cast<long>(file.size()));
    ogg_stream_state stream;
    bool streamOpen = false;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1)
    {
        if (!streamOpen)
        {
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            streamOpen = true;
        }
        if (ogg_page_serialno(&page) != stream.serialno)
        {
            continue;
        }
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        while (ogg_stream_packetout(&stream, &packet) == 1)
        {
            packets.emplace_back(packet.packet, packet.packet + packet.bytes);
        }
    }
    if (streamOpen)
    {
        ogg_stream_clear(&stream);
    }
    ogg_sync_clear(&sync);
    return packets;
}

// The init command a peer would send for a stream's three header packets.
inline std::shared_ptr<klhelper::BCommand> InitCommandFor(
    const std::vector<std::vector<std::uint8_t>>& headers, std::int32_t width, std::int32_t height)
{
    klmultimedia::TheoraInitParameters parameters;
    parameters.width = width;
    parameters.height = height;
    for (std::size_t index = 0; index < 3 && index < headers.size(); ++index)
    {
        parameters.headers[index] = klhelper::ByteArrayTuple::Copy(
            headers[index].data(), static_cast<std::uint32_t>(headers[index].size()));
    }
    return parameters.Write();
}

}  // namespace kltest
