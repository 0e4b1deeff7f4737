#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/errors/CException.h"

namespace klhelper
{

// Raised by the command data stream on malformed or truncated input.
class CCmdDataStreamException : public CException
{
public:
    explicit CCmdDataStreamException(std::string message) : CException(0, std::move(message)) {}
    ~CCmdDataStreamException() override = default;
};

// A checked view on the raw bytes of one data-stream transport packet: its
// 5-byte short frame header followed by the data-stream header of at least
// 12 bytes. The view does not own the bytes; they must outlive it.
class CCmdDataStream
{
public:
    static constexpr std::size_t kFrameHeaderLength = 5;
    static constexpr std::size_t kMinimumStreamHeaderLength = 12;

    // Throws CCmdDataStreamException when fewer than 17 bytes are given.
    CCmdDataStream(const std::uint8_t* begin, std::size_t size);

    // The data-stream header (the bytes behind the frame header).
    const std::uint8_t* GetHeader() const { return m_payload; }

private:
    void ValidityCheck() const;

    const std::uint8_t* m_begin;
    std::size_t m_size;
    std::size_t m_headerLength;
    const std::uint8_t* m_payload = nullptr;
};

}  // namespace klhelper
