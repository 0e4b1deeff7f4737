#include "core/identity/SessionIdentifier.h"
#include "core/text/TextConversion.h"

#include <algorithm>
#include <cwctype>
#include <limits>

#include <boost/algorithm/string/trim.hpp>

namespace klhelper
{

namespace
{

// The whole text as a decimal number that fits 32 bits; false otherwise.
bool ParseWholeDecimal(const std::wstring& text, std::int32_t& number)
{
    if (text.empty())
    {
        return false;
    }
    std::int64_t value = 0;
    for (const wchar_t character : text)
    {
        if (character < L'0' || character > L'9')
        {
            return false;
        }
        value = value * 10 + (character - L'0');
        if (value > std::numeric_limits<std::int32_t>::max())
        {
            return false;
        }
    }
    number = static_cast<std::int32_t>(value);
    return true;
}

}  // namespace

GenericSessionIdentifier::GenericSessionIdentifier(std::int32_t number) : m_number(number) {}

GenericSessionIdentifier::GenericSessionIdentifier(const std::wstring& input, int letter,
                                                   const std::wstring& specialText)
    : m_text(specialText), m_type(letter)
{
    std::wstring trimmed = boost::algorithm::trim_copy(input);
    if (trimmed == specialText)
    {
        m_isSpecial = true;
        return;
    }
    if (trimmed.empty() || static_cast<int>(std::towlower(trimmed.front())) != letter)
    {
        return;
    }
    trimmed.erase(std::remove(trimmed.begin(), trimmed.end(), L'-'), trimmed.end());
    std::int32_t number = 0;
    if (ParseWholeDecimal(trimmed.substr(1), number))
    {
        m_number = number;
    }
}

GenericSessionIdentifier::~GenericSessionIdentifier() = default;

std::wstring GenericSessionIdentifier::ToString() const
{
    if (m_isSpecial)
    {
        return m_text;
    }
    const std::int64_t number = m_number;
    std::wstring text(1, static_cast<wchar_t>(m_type));
    text += ZeroPadded(number / 1000000, 2);
    text += L'-';
    text += ZeroPadded(number % 1000000 / 1000, 3);
    text += L'-';
    text += ZeroPadded(number % 1000, 3);
    return text;
}

std::wstring GenericSessionIdentifier::ToCompactString() const
{
    return std::wstring(1, static_cast<wchar_t>(m_type)) + ZeroPadded(m_number, 8);
}

SupportSessionIdentifier::SupportSessionIdentifier(std::int32_t number)
    : GenericSessionIdentifier(number)
{
}

SupportSessionIdentifier::SupportSessionIdentifier(const std::wstring& input)
    : GenericSessionIdentifier(input, kSupportSessionLetter, std::wstring())
{
}

SupportSessionIdentifier::~SupportSessionIdentifier() = default;

MeetingIdentifier::MeetingIdentifier(const std::wstring& input)
    : GenericSessionIdentifier(input, kMeetingLetter, kNewMeetingText)
{
}

MeetingIdentifier::~MeetingIdentifier() = default;

}  // namespace klhelper
