#include "settings/records/CountryPhoneData.h"

#include <algorithm>
#include <vector>

namespace klhelper
{
namespace
{
constexpr std::size_t kMaxCharacters = 0xFFFF;

void AppendLE(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
    {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void AppendText(std::vector<std::uint8_t>& out, const std::wstring& text)
{
    const std::size_t count = std::min(text.size(), kMaxCharacters);
    AppendLE(out, static_cast<std::uint32_t>(count), 2);
    for (std::size_t i = 0; i < count; ++i)
    {
        AppendLE(out, static_cast<std::uint32_t>(text[i]) & 0xFFFF, 2);
    }
}

class Reader
{
public:
    explicit Reader(const ByteArrayTuple& bytes)
        : m_data(bytes.Data()), m_length(bytes.Data() == nullptr ? 0 : bytes.Length())
    {
    }

    // At most `bytes` bytes of what is left; missing bytes read as zero.
    std::uint32_t Read(int bytes)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes && m_position < m_length; ++i)
        {
            value |= static_cast<std::uint32_t>(m_data[m_position++]) << (8 * i);
        }
        return value;
    }

    std::wstring ReadText()
    {
        const std::uint32_t count = Read(2);
        std::wstring text;
        text.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            text.push_back(static_cast<wchar_t>(Read(2)));
        }
        return text;
    }

private:
    const std::uint8_t* m_data;
    std::uint32_t m_length;
    std::uint32_t m_position = 0;
};
}  // namespace

bool IPhoneWidgetType::TCountryPhoneData::operator==(const TCountryPhoneData& other) const
{
    return countryId == other.countryId && countryName == other.countryName &&
           dialCode == other.dialCode && phoneNumber == other.phoneNumber &&
           phoneCost == other.phoneCost && trailingValue == other.trailingValue;
}

ByteArrayTuple SerializeCountryPhoneData(const IPhoneWidgetType::TCountryPhoneData& record)
{
    std::vector<std::uint8_t> out;
    AppendLE(out, record.countryId, 4);
    AppendText(out, record.countryName);
    AppendText(out, record.dialCode);
    AppendText(out, record.phoneNumber);
    AppendText(out, record.phoneCost);
    AppendLE(out, record.trailingValue, 4);
    return ByteArrayTuple::Copy(out.data(), static_cast<std::uint32_t>(out.size()));
}

IPhoneWidgetType::TCountryPhoneData DeserializeCountryPhoneData(const ByteArrayTuple& bytes)
{
    Reader reader(bytes);
    IPhoneWidgetType::TCountryPhoneData record;
    record.countryId = reader.Read(4);
    record.countryName = reader.ReadText();
    record.dialCode = reader.ReadText();
    record.phoneNumber = reader.ReadText();
    record.phoneCost = reader.ReadText();
    record.trailingValue = reader.Read(4);
    return record;
}

}  // namespace klhelper
