#pragma once

#include <cstdint>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"

namespace kltest
{

// Writes the contact list's download form as the server sends it: records
// of a one-byte tag followed by fields of a one-byte tag, a 32-bit
// little-endian length and the value. Nothing is checked, so that fixtures
// can hold what a faulty server would send (`Length`, `Raw`).
class BuddyListDataWriter
{
public:
    static constexpr std::uint8_t kGroup = 20;
    static constexpr std::uint8_t kEntry = 19;
    static constexpr std::uint8_t kMachine = 21;

    BuddyListDataWriter& Record(std::uint8_t tag) { return Raw(std::string(1, char(tag))); }
    BuddyListDataWriter& Group() { return Record(kGroup); }
    BuddyListDataWriter& Entry() { return Record(kEntry); }
    BuddyListDataWriter& Machine() { return Record(kMachine); }

    // A field tag and a length, without the value.
    BuddyListDataWriter& Length(std::uint8_t tag, std::uint32_t length)
    {
        m_bytes.push_back(static_cast<char>(tag));
        AppendLE32(length);
        return *this;
    }
    // A field with the value's bytes as they are.
    BuddyListDataWriter& Field(std::uint8_t tag, const std::string& value)
    {
        Length(tag, static_cast<std::uint32_t>(value.size()));
        return Raw(value);
    }
    BuddyListDataWriter& U32(std::uint8_t tag, std::uint32_t value)
    {
        Length(tag, 4);
        AppendLE32(value);
        return *this;
    }
    BuddyListDataWriter& Flag(std::uint8_t tag, bool value)
    {
        return Field(tag, std::string(1, value ? '\1' : '\0'));
    }
    // UTF-16LE with a terminating zero unit: python's
    // `s.encode('utf-16-le') + b'\0\0'`.
    BuddyListDataWriter& Text(std::uint8_t tag, const std::wstring& text)
    {
        return Field(tag, Utf16Text(text));
    }
    BuddyListDataWriter& Block(std::uint8_t tag, const klhelper::ByteArrayTuple& block)
    {
        return Field(tag, block.Empty() ? std::string()
                                        : std::string(reinterpret_cast<const char*>(block.Data()),
                                                      block.Length()));
    }
    BuddyListDataWriter& Raw(const std::string& bytes)
    {
        m_bytes += bytes;
        return *this;
    }

    const std::string& Bytes() const { return m_bytes; }
    std::size_t Size() const { return m_bytes.size(); }
    klhelper::ByteArrayTuple Tuple() const
    {
        return klhelper::ByteArrayTuple::Copy(m_bytes.data(),
                                              static_cast<std::uint32_t>(m_bytes.size()));
    }

    static std::string Utf16Text(const std::wstring& text)
    {
        std::string bytes;
        klhelper::AppendUtf16(text, bytes);
        bytes.append(2, '\0');
        return bytes;
    }

private:
    void AppendLE32(std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
        {
            m_bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    }

    std::string m_bytes;
};

// A command of `type` carrying `data` as its list data, split at `split`
// between parameter 15 and its continuation 94 (all in 15 by default; an
// empty part is left out).
inline klhelper::BCommand ListDataCommand(std::uint8_t type, const std::string& data,
                                          std::size_t split = std::string::npos)
{
    klhelper::BCommand command(type, 3, nullptr);
    const std::string first = data.substr(0, split);
    const std::string second = split < data.size() ? data.substr(split) : std::string();
    if (!first.empty())
    {
        command.AddParam(15, klhelper::ByteArrayTuple::Copy(
                                 first.data(), static_cast<std::uint32_t>(first.size())));
    }
    if (!second.empty())
    {
        command.AddParam(94, klhelper::ByteArrayTuple::Copy(
                                 second.data(), static_cast<std::uint32_t>(second.size())));
    }
    return command;
}

}  // namespace kltest
