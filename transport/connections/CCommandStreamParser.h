#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/system/error_code.hpp>

#include "core/wire/CCommand.h"

namespace klasiolib
{

// The header of one received frame, laid out like the long header. A short
// frame fills MagicCode, CommandType (the type byte) and Length; the other
// fields stay 0.
struct CCommandHeader
{
    std::uint16_t MagicCode = 0;
    std::uint16_t CommandType = 0;
    std::uint32_t Length = 0;
    std::uint32_t CommandNumber = 0;
    std::uint32_t AckNumber = 0;
    std::uint32_t Flags = 0;
    std::uint32_t Offset = 0;
};

// Flags of the long header that the reader's users look at.
constexpr std::uint32_t kFlagCommandNumber = 0x01;
constexpr std::uint32_t kFlagAckNumber = 0x02;

// The incremental reader of transport frames (short and long headers, see
// core/CCommand.h) on a byte stream that arrives in pieces of any size. It
// keeps what it has not consumed and resumes where it stopped; a header
// stage consumes its bytes only once all of them are buffered, a payload is
// gathered into its packet as its pieces come.
//
// Parse answers success (value 0, system category) with one frame read, the
// "AsioLib" code not_enough_data when the current stage needs more bytes, or
// one of wrong_magic_code, length_too_long, offset_too_short, offset_too_long
// and wrong_state when the stream is not a frame sequence; after such an error
// the stream cannot be resynchronised and its owner drops it.
//
// Limits: a payload of at most 32,768 bytes in both frame kinds (a short
// header could express more), a long header of 24 to 16,384 bytes (the bytes
// after the first 24 are skipped). Payloads of scrambled types are rotated
// back. The reader never throws and never logs.
//
// Not thread-safe: one owner uses it on its own strand.
class CCommandStreamParser
{
public:
    enum State : int
    {
        ReadMagicCode = 1,
        ReadHeaderV1 = 2,
        ReadHeaderV2 = 3,
        SkipHeaderRest = 4,
        ReadData = 5
    };

    static constexpr std::uint32_t kMaxLength = 32768;
    static constexpr std::uint32_t kMinOffset = 24;
    static constexpr std::uint32_t kMaxOffset = 16384;

    CCommandStreamParser() = default;
    CCommandStreamParser(const CCommandStreamParser&) = delete;
    CCommandStreamParser& operator=(const CCommandStreamParser&) = delete;

    void Append(const std::uint8_t* bytes, std::size_t count);
    // Lends a received block instead of appending it: Parse reads the frames
    // that lie whole in it straight from it, and takes into its own buffer
    // only what the header of a frame begun earlier still needs (a payload
    // begun earlier takes its bytes into its packet). Keep() copies what is left
    // of the block; it must come before the block is gone or changed, and
    // before the next Lend or Append.
    void Lend(const std::uint8_t* bytes, std::size_t count);
    void Keep();
    boost::system::error_code Parse(klhelper::CCommand& command, CCommandHeader& header);
    // Drops every buffered (and lent) byte and starts again at a magic code.
    void Reset();
    // "State: … MC: … CT: … L: … CN: … AN: … F: … O: …", a line feed and a hex
    // dump of the buffered bytes (at most maxBytes of them unless maxBytes is 0).
    std::wstring DumpState(std::size_t maxBytes) const;

    std::size_t GetBufferedBytes() const { return m_gathered + m_buffer.size() - m_readPosition; }
    State GetState() const { return m_state; }

private:
    // The next `count` bytes, from the buffer while it holds any (topped up
    // from the lent block) or else from the lent block; null when fewer are
    // there. Consume takes them from the same place.
    const std::uint8_t* Available(std::size_t count);
    void Consume(std::size_t count);
    // The steps of Parse, one per state.
    boost::system::error_code ParseMagicCode();
    boost::system::error_code ParseShortHeader();
    boost::system::error_code ParseLongHeader();
    boost::system::error_code SkipHeaderExtension();
    boost::system::error_code ParseData(klhelper::CCommand& command, CCommandHeader& header);
    // A payload that did not arrive in one piece is gathered straight into
    // the packet's own storage (rotated back piece by piece), so that its
    // bytes are copied once however the stream was cut. Answers whether it
    // is complete.
    bool GatherPayload();
    void FinishFrame(CCommandHeader& header);
    // The gathered bytes as they came (rotated again where they were
    // rotated back), for the dump.
    std::vector<std::uint8_t> GatheredAsReceived() const;

    State m_state = ReadMagicCode;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_readPosition = 0;
    const std::uint8_t* m_lent = nullptr;
    std::size_t m_lentSize = 0;
    CCommandHeader m_header;
    // The payload being gathered: its packet, how many bytes it has, and
    // the highest bit of its first byte as received (the rotation back
    // moves it into the last byte).
    klhelper::CCommand m_payload;
    std::size_t m_gathered = 0;
    bool m_gathering = false;
    bool m_scrambled = false;
    std::uint8_t m_firstHighBit = 0;
};

}  // namespace klasiolib
