#include "transport/connections/CCommandStreamParser.h"

#include <algorithm>
#include <cstring>

#include "core/bytes/ValueSerialization.h"
#include "core/text/HexText.h"
#include "core/wire/BitScramble.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/base/AsioLibError.h"

namespace klasiolib
{
namespace
{

// Bytes of the long header after the magic code: type through offset.
constexpr std::size_t kLongHeaderRest = 22;
// Bytes of the short header after the magic code: type byte and length.
constexpr std::size_t kShortHeaderRest = 3;
}  // namespace

void CCommandStreamParser::Append(const std::uint8_t* bytes, std::size_t count)
{
    if (bytes == nullptr || count == 0)
    {
        return;
    }
    // Consumed bytes are dropped once they make up half of the buffer, so a
    // long stream of small frames does not move the tail on every frame.
    if (m_readPosition > 0 && m_readPosition * 2 >= m_buffer.size())
    {
        m_buffer.erase(m_buffer.begin(),
                       m_buffer.begin() + static_cast<std::ptrdiff_t>(m_readPosition));
        m_readPosition = 0;
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
}

void CCommandStreamParser::Lend(const std::uint8_t* bytes, std::size_t count)
{
    Keep();
    if (bytes == nullptr)
    {
        return;
    }
    m_lent = bytes;
    m_lentSize = count;
}

void CCommandStreamParser::Keep()
{
    const std::uint8_t* const rest = m_lent;
    const std::size_t size = m_lentSize;
    m_lent = nullptr;
    m_lentSize = 0;
    Append(rest, size);
}

const std::uint8_t* CCommandStreamParser::Available(std::size_t count)
{
    const std::size_t buffered = GetBufferedBytes();
    if (count == 0)
    {
        // An empty payload is there at once, wherever the reader stands.
        static const std::uint8_t kNothing = 0;
        return &kNothing;
    }
    if (buffered == 0 && m_lentSize >= count)
    {
        return m_lent;
    }
    if (buffered < count)
    {
        // A stage begun in an earlier block: only what it still lacks moves.
        const std::size_t take = std::min(count - buffered, m_lentSize);
        const std::uint8_t* const from = m_lent;
        m_lent += take;
        m_lentSize -= take;
        Append(from, take);
        if (GetBufferedBytes() < count)
        {
            return nullptr;
        }
    }
    return m_buffer.data() + m_readPosition;
}

void CCommandStreamParser::Consume(std::size_t count)
{
    if (GetBufferedBytes() == 0)
    {
        m_lent += count;
        m_lentSize -= count;
        return;
    }
    m_readPosition += count;
    if (m_readPosition == m_buffer.size())
    {
        m_buffer.clear();
        m_readPosition = 0;
    }
}

boost::system::error_code CCommandStreamParser::Parse(klhelper::CCommand& command,
                                                      CCommandHeader& header)
{
    // Each step but the data's answers success once it moved to the next.
    for (;;)
    {
        boost::system::error_code result;
        switch (m_state)
        {
            case ReadMagicCode:
                result = ParseMagicCode();
                break;
            case ReadHeaderV1:
                result = ParseShortHeader();
                break;
            case ReadHeaderV2:
                result = ParseLongHeader();
                break;
            case SkipHeaderRest:
                result = SkipHeaderExtension();
                break;
            case ReadData:
                return ParseData(command, header);
            default:
                return error::make_error_code(error::wrong_state);
        }
        if (result)
        {
            return result;
        }
    }
}

boost::system::error_code CCommandStreamParser::ParseMagicCode()
{
    const std::uint8_t* bytes = Available(2);
    if (!bytes)
    {
        return error::make_error_code(error::not_enough_data);
    }
    m_header.MagicCode = klhelper::ReadLE16(bytes);
    Consume(2);
    if (m_header.MagicCode == klhelper::CCommand::kShortFrameMagic)
    {
        m_state = ReadHeaderV1;
    }
    else if (m_header.MagicCode == klhelper::CCommand::kLongFrameMagic)
    {
        m_state = ReadHeaderV2;
    }
    else
    {
        return error::make_error_code(error::wrong_magic_code);
    }
    return boost::system::error_code();
}

boost::system::error_code CCommandStreamParser::ParseShortHeader()
{
    const std::uint8_t* bytes = Available(kShortHeaderRest);
    if (!bytes)
    {
        return error::make_error_code(error::not_enough_data);
    }
    m_header.CommandType = bytes[0];
    m_header.Length = klhelper::ReadLE16(bytes + 1);
    Consume(kShortHeaderRest);
    if (m_header.Length > kMaxLength)
    {
        return error::make_error_code(error::length_too_long);
    }
    m_state = ReadData;
    return boost::system::error_code();
}

boost::system::error_code CCommandStreamParser::ParseLongHeader()
{
    const std::uint8_t* bytes = Available(kLongHeaderRest);
    if (!bytes)
    {
        return error::make_error_code(error::not_enough_data);
    }
    m_header.CommandType = klhelper::ReadLE16(bytes);
    m_header.Length = klhelper::ReadLE32(bytes + 2);
    m_header.CommandNumber = klhelper::ReadLE32(bytes + 6);
    m_header.AckNumber = klhelper::ReadLE32(bytes + 10);
    m_header.Flags = klhelper::ReadLE32(bytes + 14);
    m_header.Offset = klhelper::ReadLE32(bytes + 18);
    Consume(kLongHeaderRest);
    // A bad offset is reported before a bad length.
    if (m_header.Offset < kMinOffset)
    {
        return error::make_error_code(error::offset_too_short);
    }
    if (m_header.Offset > kMaxOffset)
    {
        return error::make_error_code(error::offset_too_long);
    }
    if (m_header.Length > kMaxLength)
    {
        return error::make_error_code(error::length_too_long);
    }
    m_state = m_header.Offset == kMinOffset ? ReadData : SkipHeaderRest;
    return boost::system::error_code();
}

boost::system::error_code CCommandStreamParser::SkipHeaderExtension()
{
    const std::size_t skip = m_header.Offset - kMinOffset;
    if (!Available(skip))
    {
        return error::make_error_code(error::not_enough_data);
    }
    Consume(skip);
    m_state = ReadData;
    return boost::system::error_code();
}

boost::system::error_code CCommandStreamParser::ParseData(klhelper::CCommand& command,
                                                          CCommandHeader& header)
{
    const std::uint32_t length = m_header.Length;
    if (!m_gathering)
    {
        // Read where it lies when it is there whole: in the buffer, or in the
        // lent block with nothing buffered before it.
        const std::size_t buffered = GetBufferedBytes();
        if (length == 0 || (buffered == 0 ? m_lentSize >= length : buffered >= length))
        {
            const std::uint8_t* bytes = Available(length);
            if (length != 0 &&
                klhelper::IsBitScrambledCommand(static_cast<std::int16_t>(m_header.CommandType)))
            {
                // Descrambled on the way into the packet: one pass.
                command.Set(m_header.CommandType, nullptr, 0);
                command.AllocateData(length);
                klhelper::BitDescrambleCopy(command.GetData(), bytes, length);
            }
            else
            {
                command.Set(m_header.CommandType, bytes, length);
            }
            Consume(length);
            FinishFrame(header);
            return boost::system::error_code();
        }
        m_payload.Set(m_header.CommandType, nullptr, 0);
        m_payload.AllocateData(length);
        m_scrambled =
            klhelper::IsBitScrambledCommand(static_cast<std::int16_t>(m_header.CommandType));
        m_gathered = 0;
        m_gathering = true;
    }
    if (!GatherPayload())
    {
        return error::make_error_code(error::not_enough_data);
    }
    command = std::move(m_payload);
    m_payload = klhelper::CCommand();
    m_gathering = false;
    m_gathered = 0;
    FinishFrame(header);
    return boost::system::error_code();
}

bool CCommandStreamParser::GatherPayload()
{
    const std::size_t length = m_header.Length;
    std::uint8_t* const data = m_payload.GetData();
    // The buffered bytes come before the lent block's.
    const auto take = [&](const std::uint8_t* from, std::size_t available)
    {
        const std::size_t count = std::min(length - m_gathered, available);
        if (count == 0)
        {
            return count;
        }
        if (m_scrambled)
        {
            // Each byte rotated back takes the highest bit of the byte after
            // it: the last byte of the previous piece gets it from this one.
            const auto highBit = static_cast<std::uint8_t>(from[0] >> 7);
            if (m_gathered == 0)
            {
                m_firstHighBit = highBit;
            }
            else
            {
                data[m_gathered - 1] =
                    static_cast<std::uint8_t>((data[m_gathered - 1] & 0xFE) | highBit);
            }
            klhelper::BitDescrambleCopy(data + m_gathered, from, count);
        }
        else
        {
            std::memcpy(data + m_gathered, from, count);
        }
        m_gathered += count;
        return count;
    };
    m_readPosition += take(m_buffer.data() + m_readPosition, m_buffer.size() - m_readPosition);
    if (m_readPosition == m_buffer.size())
    {
        m_buffer.clear();
        m_readPosition = 0;
    }
    const std::size_t lent = take(m_lent, m_lentSize);
    m_lent += lent;
    m_lentSize -= lent;
    if (m_gathered < length)
    {
        return false;
    }
    if (m_scrambled)
    {
        // The last byte takes the highest bit of the first.
        data[length - 1] = static_cast<std::uint8_t>((data[length - 1] & 0xFE) | m_firstHighBit);
    }
    return true;
}

void CCommandStreamParser::FinishFrame(CCommandHeader& header)
{
    header = m_header;
    m_header = CCommandHeader();
    m_state = ReadMagicCode;
}

std::vector<std::uint8_t> CCommandStreamParser::GatheredAsReceived() const
{
    if (!m_gathering || m_gathered == 0)
    {
        return {};
    }
    const std::uint8_t* const data = m_payload.GetData();
    std::vector<std::uint8_t> received(data, data + m_gathered);
    if (m_scrambled)
    {
        // Rotating right again gives every byte its highest bit back from
        // the byte before it; the first byte's was kept aside.
        klhelper::BitScrambleCopy(received.data(), data, m_gathered);
        received[0] = static_cast<std::uint8_t>((received[0] & 0x7F) | (m_firstHighBit << 7));
    }
    return received;
}

void CCommandStreamParser::Reset()
{
    m_payload = klhelper::CCommand();
    m_gathered = 0;
    m_gathering = false;
    m_buffer.clear();
    m_readPosition = 0;
    m_lent = nullptr;
    m_lentSize = 0;
    m_header = CCommandHeader();
    m_state = ReadMagicCode;
}

std::wstring CCommandStreamParser::DumpState(std::size_t maxBytes) const
{
    std::size_t count = GetBufferedBytes();
    if (maxBytes != 0 && maxBytes < count)
    {
        count = maxBytes;
    }
    std::wstring text =
        L"State: " + std::to_wstring(static_cast<int>(m_state)) + L" MC: " +
        std::to_wstring(m_header.MagicCode & 0xFF) + L" " +
        std::to_wstring(m_header.MagicCode >> 8) + L" CT: " +
        std::to_wstring(m_header.CommandType) + L" L: " + std::to_wstring(m_header.Length) +
        L" CN: " + std::to_wstring(m_header.CommandNumber) + L" AN: " +
        std::to_wstring(m_header.AckNumber) + L" F: " + std::to_wstring(m_header.Flags) + L" O: " +
        std::to_wstring(m_header.Offset) + L"\n";
    std::vector<std::uint8_t> held = GatheredAsReceived();
    held.insert(held.end(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_readPosition),
                m_buffer.end());
    text += klhelper::HexDump(held.data(), count);
    return text;
}

}  // namespace klasiolib
