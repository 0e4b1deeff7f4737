#include "session/connect/ConferencePhoneNumberWire.h"

#include <string>

#include "core/errors/CException.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"

namespace klshared
{

namespace
{

// Reads fields front to back and refuses to step past the end.
class PhoneEntryReader
{
public:
    PhoneEntryReader(const std::uint8_t* bytes, std::size_t length)
        : m_bytes(bytes), m_left(bytes ? length : 0)
    {
    }

    std::uint32_t ReadU32()
    {
        const std::uint8_t* at = Take(4);
        return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
               static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
    }

    std::wstring ReadText()
    {
        const std::uint8_t* at = Take(2);
        const std::size_t units = static_cast<std::size_t>(at[0]) | static_cast<std::size_t>(at[1])
                                                                        << 8;
        const std::uint8_t* text = Take(units * 2);
        return klhelper::Utf16ToWString(text, units * 2, false);
    }

    bool AtEnd() const { return m_left == 0; }

private:
    const std::uint8_t* Take(std::size_t count)
    {
        if (count > m_left)
        {
            throw klhelper::CException("telephone entry: cut short");
        }
        const std::uint8_t* at = m_bytes;
        m_bytes += count;
        m_left -= count;
        return at;
    }

    const std::uint8_t* m_bytes;
    std::size_t m_left;
};

void AppendU32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

void AppendText(std::string& out, const std::wstring& text)
{
    std::string units;
    klhelper::AppendUtf16(text, units);
    const std::size_t count = units.size() / 2;
    if (count > 0xFFFF)
    {
        throw klhelper::CException("telephone entry: text too long");
    }
    out.push_back(static_cast<char>(count & 0xFF));
    out.push_back(static_cast<char>(count >> 8));
    out += units;
}

}  // namespace

ConferencePhoneNumber ReadConferencePhoneNumber(const std::uint8_t* bytes, std::size_t length)
{
    PhoneEntryReader reader(bytes, length);
    ConferencePhoneNumber entry;
    entry.number = static_cast<std::int32_t>(reader.ReadU32());
    for (std::wstring& text : entry.texts)
    {
        text = reader.ReadText();
    }
    entry.value = static_cast<std::int32_t>(reader.ReadU32());
    if (!reader.AtEnd())
    {
        throw klhelper::CException("telephone entry: bytes after the value");
    }
    return entry;
}

klhelper::ByteArrayTuple WriteConferencePhoneNumber(const ConferencePhoneNumber& entry)
{
    std::string out;
    AppendU32(out, static_cast<std::uint32_t>(entry.number));
    for (const std::wstring& text : entry.texts)
    {
        AppendText(out, text);
    }
    AppendU32(out, static_cast<std::uint32_t>(entry.value));
    return klhelper::ByteArrayTuple::Copy(out.data(), static_cast<std::uint32_t>(out.size()));
}

std::vector<ConferencePhoneNumber> ReadConferencePhoneList(
    const std::vector<klhelper::ByteArrayTuple>& items)
{
    std::vector<ConferencePhoneNumber> list;
    list.reserve(items.size());
    for (const klhelper::ByteArrayTuple& item : items)
    {
        list.push_back(ReadConferencePhoneNumber(item.Data(), item.Length()));
    }
    return list;
}

bool ReadConferencePhoneListParam(const klhelper::BCommand& command, std::uint8_t number,
                                  std::vector<ConferencePhoneNumber>& list)
{
    if (!command.HasParam(number))
    {
        return false;
    }
    list = command
               .GetParamVector(number, [](const klhelper::ByteArrayTuple& item)
                               { return ReadConferencePhoneNumber(item.Data(), item.Length()); })
               .second;
    return true;
}

}  // namespace klshared
