#pragma once

#include <cstddef>
#include <cstdint>
#include <streambuf>

#include "core/errors/CException.h"
#include "transport/connections/CmdBuffer.h"

namespace klasiolib
{

// Thrown by PeekStreamBuf::Peek when the prepared area is too short.
class PeekStreamException : public klhelper::CException
{
public:
    using klhelper::CException::CException;
};

// The growable byte store of a UDP command buffer: held (readable) bytes,
// and a prepared area at their end that a socket receives into before the
// received part is committed. Peek looks into the prepared area without
// committing it, so a receiver can read a datagram's command type first.
// One strand at a time.
class PeekStreamBuf
{
public:
    explicit PeekStreamBuf(std::size_t capacity);

    // Room for n bytes after the held ones; replaces the previous area.
    std::uint8_t* Prepare(std::size_t n);
    std::size_t PreparedSize() const { return m_preparedSize; }
    // Up to the prepared size becomes held; the area is gone afterwards.
    void Commit(std::size_t n);
    void Consume(std::size_t n);
    // Drops every held byte and the prepared area; the storage stays.
    void Clear();

    const std::uint8_t* Data() const { return m_bytes.Data(); }
    std::size_t Size() const { return m_bytes.Size(); }
    // Appends through a stream: what is written is held at once.
    std::streambuf& GetStreamBuf();

    // The start of the prepared area when it holds at least n bytes; throws
    // PeekStreamException ("output sequence too short") otherwise.
    const std::uint8_t* Peek(std::size_t n) const;

private:
    CmdBufferImpl m_bytes;
    std::uint8_t* m_prepared = nullptr;
    std::size_t m_preparedSize = 0;
};

}  // namespace klasiolib
