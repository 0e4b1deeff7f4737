// Length-prefixed list payloads of the contact-list and scheduled-meeting
// protocols, read field by field in an order the input chooses, from a
// buffer that holds them all or from one that hands them out a few bytes at
// a time; and the checked view on a data-stream packet. A field that reads
// must have consumed exactly its length prefix and its bytes.
//
// Input: an options byte (bit 0: the trickling buffer), a count byte, that
// many field kinds (one byte each), then the payload.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "core/bytes/LengthPrefixedFields.h"
#include "core/errors/CException.h"
#include "core/wire/CCmdDataStream.h"
#include "fuzz/FuzzSupport.h"

namespace
{

using klfuzz::Require;

// Hands out at most `step` bytes per refill and tells how many it still has,
// as the buffer of a socket or file does.
class TricklingBuffer : public std::streambuf
{
public:
    TricklingBuffer(const std::vector<std::uint8_t>& bytes, std::size_t step)
        : m_bytes(bytes.begin(), bytes.end()), m_step(step)
    {
        setg(m_bytes.data(), m_bytes.data(), m_bytes.data());
    }

    std::size_t Position() const { return static_cast<std::size_t>(gptr() - m_bytes.data()); }

protected:
    int_type underflow() override
    {
        if (egptr() == m_bytes.data() + m_bytes.size())
        {
            return traits_type::eof();
        }
        const std::size_t left =
            m_bytes.size() - static_cast<std::size_t>(egptr() - m_bytes.data());
        setg(m_bytes.data(), egptr(), egptr() + std::min(m_step, left));
        return traits_type::to_int_type(*gptr());
    }

    std::streamsize showmanyc() override
    {
        return static_cast<std::streamsize>(m_bytes.size() - Position());
    }

    // Moving forward from the current position, as SkipField does.
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode which) override
    {
        if (direction != std::ios_base::cur || which != std::ios_base::in || offset < 0 ||
            static_cast<std::size_t>(offset) > m_bytes.size() - Position())
        {
            return pos_type(off_type(-1));
        }
        char* next = gptr() + offset;
        setg(m_bytes.data(), next, std::max(next, egptr()));
        return pos_type(static_cast<off_type>(Position()));
    }

private:
    std::vector<char> m_bytes;
    std::size_t m_step;
};

std::uint32_t FieldLengthAt(const std::vector<std::uint8_t>& bytes, std::size_t position)
{
    std::uint32_t length = 0;
    for (int k = 3; k >= 0; --k)
    {
        length = (length << 8) | bytes[position + static_cast<std::size_t>(k)];
    }
    return length;
}

void ReadField(std::streambuf& buffer, std::uint8_t kind)
{
    switch (kind % 7)
    {
        case 0:
            klhelper::ReadFieldSize(buffer);
            break;
        case 1:
            klhelper::ReadUInt32Field(buffer);
            break;
        case 2:
            klhelper::ReadBoolField(buffer);
            break;
        case 3:
            klhelper::ReadStringField(buffer);
            break;
        case 4:
            klhelper::ReadByteStringField(buffer);
            break;
        case 5:
            klhelper::ReadBufferField(buffer);
            break;
        default:
            klhelper::SkipField(buffer);
            break;
    }
}

void CheckDataStreamView(const std::vector<std::uint8_t>& bytes)
{
    try
    {
        const klhelper::CCmdDataStream view(bytes.data(), bytes.size());
        Require(bytes.size() >= klhelper::CCmdDataStream::kFrameHeaderLength +
                                    klhelper::CCmdDataStream::kMinimumStreamHeaderLength);
        Require(view.GetHeader() == bytes.data() + klhelper::CCmdDataStream::kFrameHeaderLength);
    }
    catch (const klhelper::CException&)
    {
        Require(bytes.size() < klhelper::CCmdDataStream::kFrameHeaderLength +
                                   klhelper::CCmdDataStream::kMinimumStreamHeaderLength);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    const std::uint8_t options = input.TakeByte();
    const std::vector<std::uint8_t> kinds = input.TakeBytes(input.TakeByte() % 32);
    const std::vector<std::uint8_t> payload = input.TakeRest();

    TricklingBuffer buffer(payload, (options & 1) != 0 ? 1 + (options >> 1) % 7 : payload.size());
    for (const std::uint8_t kind : kinds)
    {
        const std::size_t before = buffer.Position();
        try
        {
            ReadField(buffer, kind);
        }
        catch (const klhelper::CException&)
        {
            // A refused field leaves the stream broken for the next fields.
            break;
        }
        // The size alone consumes its 4 bytes; every other field its bytes too.
        const std::size_t expected =
            kind % 7 == 0 ? 4 : 4 + static_cast<std::size_t>(FieldLengthAt(payload, before));
        Require(buffer.Position() - before == expected);
    }
    CheckDataStreamView(payload);
    return 0;
}
