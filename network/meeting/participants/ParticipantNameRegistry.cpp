#include "network/meeting/participants/ParticipantNameRegistry.h"

#include <cwctype>
#include <sstream>
#include <vector>

#include "core/wire/BCommand.h"

namespace klnetwork
{
namespace
{
// The highest number that a name may carry and still be counted on.
constexpr std::int64_t kPnrHighestNumber = 2147483646;

std::vector<std::wstring> SplitAtBlanks(const std::wstring& name)
{
    std::vector<std::wstring> words;
    std::wistringstream stream(name);
    std::wstring word;
    while (stream >> word)
    {
        words.push_back(word);
    }
    return words;
}

// The decimal value of `text` (an optional minus sign, then digits only);
// false for anything else or a value past 64 bits.
bool ReadDecimal(const std::wstring& text, std::int64_t& value)
{
    std::size_t position = 0;
    const bool negative = !text.empty() && text[0] == L'-';
    if (negative)
    {
        position = 1;
    }
    if (position == text.size())
    {
        return false;
    }
    std::int64_t result = 0;
    for (; position < text.size(); ++position)
    {
        const wchar_t digit = text[position];
        if (digit < L'0' || digit > L'9')
        {
            return false;
        }
        if (result > (INT64_MAX - 9) / 10)
        {
            return false;
        }
        result = result * 10 + (digit - L'0');
    }
    value = negative ? -result : result;
    return true;
}
}  // namespace

std::wstring ParticipantNameRegistry::MakeNameUnique(klhelper::BCommand& record,
                                                     const NameMap& names)
{
    const klhelper::ParticipantIdentifier participant = klhelper::DeserializeParticipantIdentifier(
        record.GetParam(ParticipantNameRegistry::kParamParticipant));
    const std::wstring name = record.GetParamString(ParticipantNameRegistry::kParamName)
                                  .second.substr(0, kMaximumNameLength);
    if (name.empty())
    {
        return name;
    }
    std::wstring candidate = name;
    while (!IsNameFree(participant, candidate, names))
    {
        candidate = NextNumberedName(candidate);
    }
    if (candidate != name)
    {
        record.AddParam(ParticipantNameRegistry::kParamName, candidate);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reserved[participant] = candidate;
    return candidate;
}

void ParticipantNameRegistry::ReleaseName(const klhelper::ParticipantIdentifier& participant)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reserved.erase(participant);
}

bool ParticipantNameRegistry::IsNameFree(const klhelper::ParticipantIdentifier& participant,
                                         const std::wstring& name, const NameMap& names)
{
    for (const auto& [identifier, shown] : names)
    {
        if (identifier != participant && shown == name)
        {
            return false;
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [identifier, reserved] : m_reserved)
    {
        if (identifier != participant && reserved == name)
        {
            return false;
        }
    }
    return true;
}

std::wstring ParticipantNameRegistry::NextNumberedName(const std::wstring& name)
{
    std::wstring base = name;
    std::int64_t number = 0;
    const std::vector<std::wstring> words = SplitAtBlanks(name);
    if (words.size() > 1)
    {
        std::wstring last = words.back();
        const std::size_t first = last.find_first_not_of(L'(');
        last = first == std::wstring::npos ? std::wstring() : last.substr(first);
        const std::size_t end = last.find_last_not_of(L')');
        last = end == std::wstring::npos ? std::wstring() : last.substr(0, end + 1);
        std::int64_t value = 0;
        if (ReadDecimal(last, value) && value >= 0 && value <= kPnrHighestNumber)
        {
            base.clear();
            for (std::size_t index = 0; index + 1 < words.size(); ++index)
            {
                base += (index == 0 ? L"" : L" ") + words[index];
            }
            number = value;
        }
    }
    const std::wstring suffix = L" (" + std::to_wstring(number + 1) + L")";
    return base.substr(0, kMaximumNameLength - suffix.size()) + suffix;
}

}  // namespace klnetwork
