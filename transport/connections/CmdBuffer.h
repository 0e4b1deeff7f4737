#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <streambuf>
#include <vector>

namespace klasiolib
{

// A byte buffer shared between a connection and a carrier: bytes are
// prepared at the end, committed to become readable, and consumed from the
// front. Used by one strand at a time.
class ICmdBuffer
{
public:
    virtual ~ICmdBuffer() = default;
    // Room for n more bytes at the end; valid until the next call.
    virtual std::uint8_t* Prepare(std::size_t n) = 0;
    virtual void Commit(std::size_t n) = 0;
    // Drops n readable bytes from the front (at most all of them).
    virtual void Consume(std::size_t n) = 0;
    virtual const std::uint8_t* Data() const = 0;
    virtual std::size_t Size() const = 0;
    // Appending through a stream: what is written becomes readable at once.
    virtual std::streambuf& GetStreamBuf() = 0;
};

// A buffer whose stream writes go through its own Prepare and Commit.
class StreamedCmdBuffer : public ICmdBuffer, private std::streambuf
{
public:
    std::streambuf& GetStreamBuf() final { return *this; }

private:
    std::streamsize xsputn(const char* bytes, std::streamsize count) final;
    int_type overflow(int_type character) final;
};

// The growable buffer without size limit, created with a capacity hint.
class CmdBufferImpl : public StreamedCmdBuffer
{
public:
    explicit CmdBufferImpl(std::size_t capacityHint = 0);

    std::uint8_t* Prepare(std::size_t n) override;
    void Commit(std::size_t n) override;
    void Consume(std::size_t n) override;
    const std::uint8_t* Data() const override { return m_bytes.get() + m_begin; }
    std::size_t Size() const override { return m_end - m_begin; }

    // Drops every byte and keeps the storage for reuse.
    void Clear();
    // A new buffer that takes this one's readable bytes, which leaves this
    // one empty. Bytes that fill the storage well go with it (no copy); a
    // few in a large storage (a voice packet in a read of 8 KiB) are copied
    // into a buffer of their size, and the storage stays for the next read
    // instead of a new one allocated for each.
    std::shared_ptr<CmdBufferImpl> TakeReadable();

private:
    // Storage of at least `capacity` bytes that keeps the readable bytes.
    void Grow(std::size_t capacity);

    // Prepared bytes are written over before they are read: the storage is
    // not zero-filled.
    std::unique_ptr<std::uint8_t[]> m_bytes;
    std::size_t m_capacity = 0;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::size_t m_prepared = 0;  // the end of the last prepared room
};

}  // namespace klasiolib
