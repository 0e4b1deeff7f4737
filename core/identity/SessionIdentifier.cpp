#include "core/identity/SessionIdentifier.h"

#include <algorithm>
#include <cwctype>
#include <limits>

#include <boost/algorithm/string/trim.hpp>

#include "core/text/DecimalText.h"
#include "core/text/TextConversion.h"

namespace klhelper
{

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
    const std::optional<std::uint32_t> number = ParseDecimalDigits(
        std::wstring_view(trimmed).substr(1), std::numeric_limits<std::int32_t>::max());
    if (number)
    {
        m_number = static_cast<std::int32_t>(*number);
    }
}

GenericSessionIdentifier::GenericSessionIdentifier(std::int32_t number, int letter,
                                                   const std::wstring& specialText)
    : m_text(specialText), m_type(letter), m_number(number)
{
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

MeetingIdentifier::MeetingIdentifier(std::int32_t number)
    : GenericSessionIdentifier(number, kMeetingLetter, kNewMeetingText)
{
}

MeetingIdentifier::~MeetingIdentifier() = default;

}  // namespace klhelper
