#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace klhelper
{
class BCommand;
}

namespace klmultimedia
{

// Several encoded frames in one byte string, as voice and remote-audio
// commands carry them: a frame count, then per frame its length and its
// bytes (16-bit values little-endian, read as signed: counts and lengths
// stay below 32768).
//
// A container is either built (AddFrame, then GetBuffer or WriteToCommand)
// or read (NextFrame), from a copy of received bytes or, after Attach, in
// place from memory that must outlive the reading. Reading never goes past
// the bytes given: a frame whose stated length runs past them ends the
// reading, so a truncated container yields its complete frames only. No
// lock; one thread at a time.
class CEncodedAudioData
{
public:
    // The longest frame and the most frames a container holds.
    static constexpr std::size_t kMaxFrameLength = 32767;
    static constexpr std::uint16_t kMaxFrameCount = 32767;

    CEncodedAudioData();
    // A copy of received bytes, to read; fewer than two bytes give an empty
    // container.
    CEncodedAudioData(std::size_t length, const std::uint8_t* bytes);
    virtual ~CEncodedAudioData() = default;

    // Empty again, ready to be built.
    void Reset();
    // False, adding nothing, for a frame longer than kMaxFrameLength or a
    // container already holding kMaxFrameCount frames.
    bool AddFrame(const std::uint8_t* bytes, std::size_t length);

    // Frames stated but not yet read (0 when the stated count is negative).
    int GetRemainingFrames() const;
    // The next frame's bytes and length; null and 0 after the stated count,
    // or when the rest of the bytes does not hold the next frame.
    const std::uint8_t* NextFrame(std::size_t& length);

    // The built (or received, never the attached) bytes with the current
    // count written into them.
    const std::vector<std::uint8_t>& GetBuffer();
    // A copy of GetBuffer() into parameter `number` of the command.
    void WriteToCommand(klhelper::BCommand& command, std::uint8_t number);

    // Reads `length` bytes in place: nothing is copied, and the bytes must
    // stay until the reading is done.
    void Attach(const std::uint8_t* bytes, std::size_t length);

private:
    void StartReading(const std::uint8_t* bytes, std::size_t length);
    const std::uint8_t* ReadBase() const;
    std::size_t ReadLength() const;

    std::vector<std::uint8_t> m_buffer;
    std::int16_t m_frameCount = 0;
    std::int16_t m_framesRead = 0;
    // Into m_buffer, or into the attached bytes when there are any.
    std::size_t m_readOffset = 2;
    const std::uint8_t* m_attached = nullptr;
    std::size_t m_attachedLength = 0;
};

}  // namespace klmultimedia
