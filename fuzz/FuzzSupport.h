#pragma once

// What the fuzz targets share: taking typed values from the front of an
// input, the round-trip check and the one-time set-up of the process.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/bytes/CStreamData.h"
#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"

namespace klfuzz
{

// Reads values from the front of a fuzz input; a value that the input does
// not hold completely reads as zero (or as the bytes that are left), so
// every input is usable.
class FuzzInput
{
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::size_t Left() const { return m_size - m_position; }

    std::uint8_t TakeByte() { return Left() == 0 ? 0 : m_data[m_position++]; }

    std::uint32_t TakeUInt32()
    {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8)
        {
            value |= static_cast<std::uint32_t>(TakeByte()) << shift;
        }
        return value;
    }

    // At most `count` bytes.
    std::vector<std::uint8_t> TakeBytes(std::size_t count)
    {
        count = std::min(count, Left());
        std::vector<std::uint8_t> bytes(m_data + m_position, m_data + m_position + count);
        m_position += count;
        return bytes;
    }

    std::vector<std::uint8_t> TakeRest() { return TakeBytes(Left()); }

    std::string TakeRestAsText()
    {
        const std::vector<std::uint8_t> bytes = TakeRest();
        return std::string(bytes.begin(), bytes.end());
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

inline klhelper::ByteArrayTuple ToTuple(const std::vector<std::uint8_t>& bytes)
{
    return klhelper::ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

inline klhelper::ByteArrayTuple ToTuple(const std::uint8_t* data, std::size_t size)
{
    return klhelper::ByteArrayTuple::Copy(data, static_cast<std::uint32_t>(size));
}

// Every byte of a text read as one character (so each input is a text).
inline std::wstring BytesToWide(const std::uint8_t* data, std::size_t size)
{
    return std::wstring(data, data + size);
}

// Everything the buffer holds, taken out.
inline std::vector<std::uint8_t> TakeAll(klhelper::CStreamData& buffer)
{
    std::vector<std::uint8_t> bytes(buffer.GetSize());
    if (!bytes.empty() && !buffer.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())))
    {
        __builtin_trap();
    }
    return bytes;
}

// Hands each command record of a run in wire form to `take`, at most
// `limit` of them; a record that does not parse ends the run.
template <typename Take>
void ForEachCommandRecord(const std::uint8_t* data, std::size_t size, int limit, Take&& take)
{
    std::size_t offset = 0;
    for (int records = 0; offset < size && records < limit; ++records)
    {
        klhelper::BCommand command;
        const std::int32_t used =
            command.Parse(data + offset, static_cast<std::int32_t>(size - offset));
        if (used <= 0)
        {
            return;
        }
        offset += static_cast<std::size_t>(used);
        take(command);
    }
}

// The round-trip checks: a parse, write, parse that does not give the same
// value is a finding.
inline void Require(bool condition)
{
    if (!condition)
    {
        __builtin_trap();
    }
}

// The parsers log what they reject; with the logger off, nothing is kept in
// memory or written while millions of inputs run.
inline bool SilenceLogging()
{
    klhelper::CLogging::Instance().SetLoggingEnabled(false);
    klhelper::CLogging::Instance().SetLogLevel(klhelper::LogLevelCritical + 1);
    return true;
}

// The same, done on the first call only: the targets call it on every input.
inline void SilenceLoggingOnce()
{
    static const bool silenced = SilenceLogging();
    (void)silenced;
}

// One private folder for the files of a whole run, removed (when empty) as
// the run ends; empty when none could be made.
inline const char* PrivateRunFolder()
{
    static char folder[] = "/tmp/kl-fuzz-XXXXXX";
    static const bool made = []
    {
        if (mkdtemp(folder) == nullptr)
        {
            return false;
        }
        std::atexit([] { rmdir(folder); });
        return true;
    }();
    return made ? folder : "";
}

}  // namespace klfuzz
