#include "gui/edition/customization/CustomConfigurationJsonSignature.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/text/Base64.h"
#include "core/text/TextConversion.h"

namespace klcustomizable
{
namespace
{

constexpr const char* kShortRecord =
    "not enough data available to parse CustomConfigurationJsonSignature";

// Reads the record's fields front to back, never past its end.
class SignatureReader
{
public:
    explicit SignatureReader(const std::string& bytes) : m_bytes(bytes) {}

    std::uint32_t U32()
    {
        Need(4);
        std::uint32_t value = 0;
        for (int index = 3; index >= 0; --index)
        {
            value = (value << 8) | static_cast<unsigned char>(m_bytes[m_offset + index]);
        }
        m_offset += 4;
        return value;
    }

    std::wstring Text()
    {
        const std::uint32_t length = U32();
        Need(length);
        // An odd last byte carries no whole UTF-16 unit and is dropped.
        const auto* start = reinterpret_cast<const std::uint8_t*>(m_bytes.data() + m_offset);
        std::wstring text = klhelper::Utf16ToWString(start, length & ~1U, false);
        m_offset += length;
        return text;
    }

    std::size_t Remaining() const { return m_bytes.size() - m_offset; }

private:
    void Need(std::uint64_t count) const
    {
        if (count > Remaining())
        {
            throw klhelper::CException(kShortRecord);
        }
    }

    const std::string& m_bytes;
    std::size_t m_offset = 0;
};

}  // namespace

bool CustomConfigurationJsonSignature::ReadFromFile(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error))
    {
        klhelper::Log(
            klhelper::LogFormat(
                L"CustomConfigurationJsonSignature::ReadFromFile: File %1% doesn't exist.") %
                klhelper::Utf8ToWString(path),
            klhelper::LogLevelError);
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        return false;
    }
    const std::string content{std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>()};
    if (content.empty())
    {
        return false;
    }
    return DeserializeFromString(content);
}

bool CustomConfigurationJsonSignature::DeserializeFromString(const std::string& text)
{
    if (text.empty())
    {
        return false;
    }
    const std::string bytes = klhelper::Base64Decode(text);
    if (bytes.empty())
    {
        klhelper::Log(
            L"CustomConfigurationJsonSignature::DeserializeFromString: Couldn't decode "
            L"base64-input",
            klhelper::LogLevelError);
        return false;
    }
    try
    {
        SignatureReader reader(bytes);
        const std::uint32_t count = reader.U32();
        // Each entry needs its two lengths at least; checked before anything
        // is read so that a huge count costs nothing.
        if (std::uint64_t{count} * 8 > reader.Remaining())
        {
            throw klhelper::CException(kShortRecord);
        }
        std::map<std::wstring, std::wstring> entries;
        for (std::uint32_t index = 0; index < count; ++index)
        {
            std::wstring key = reader.Text();
            entries[std::move(key)] = reader.Text();
        }
        m_entries = std::move(entries);
        return true;
    }
    catch (const klhelper::CException& exception)
    {
        klhelper::LogException(
            L"CustomConfigurationJsonSignature::DeserializeFromString. Deserializing failed",
            exception);
        return false;
    }
}

}  // namespace klcustomizable
