#include "session/login/BlackWhiteListReadOnly.h"

#include <boost/variant/get.hpp>

#include "core/logging/Logging.h"
#include "settings/store/ISettings.h"

namespace klshared
{
namespace
{
constexpr std::uint32_t kListMeetingMode = 9;

bool ListReadBool(klhelper::ISettings& settings, const wchar_t* key)
{
    return settings.IsPropertyRegistered(key) && settings.GetBool(key);
}

template <typename T>
std::vector<T> ListReadVector(klhelper::ISettings& settings, const std::wstring& key)
{
    if (!settings.IsPropertyRegistered(key))
    {
        return {};
    }
    const klhelper::PropertyValue value = settings.GetPropertyValue(key);
    const auto* list = boost::get<std::vector<T>>(&value);
    return list ? *list : std::vector<T>();
}

bool ParsePartnerID(const std::wstring& text, std::uint32_t& id)
{
    if (text.empty() || text.size() > 10)
    {
        return false;
    }
    std::uint64_t value = 0;
    for (const wchar_t c : text)
    {
        if (c < L'0' || c > L'9')
        {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    if (value > 0xFFFFFFFFu)
    {
        return false;
    }
    id = static_cast<std::uint32_t>(value);
    return true;
}

// Names and IDs of one kind, index-aligned; nothing when the lengths differ.
void AddNamedEntries(std::vector<BlackWhiteListEntry>& entries,
                     const std::vector<std::wstring>& names, const std::vector<int>& ids, int kind,
                     const wchar_t* mismatch)
{
    if (names.size() != ids.size())
    {
        klhelper::Log(mismatch, klhelper::LogLevelWarning);
        return;
    }
    for (std::size_t index = 0; index < names.size(); ++index)
    {
        entries.emplace_back(static_cast<std::uint32_t>(ids[index]), names[index], kind);
    }
}
}  // namespace

BlackWhiteListReadOnly::BlackWhiteListReadOnly(std::shared_ptr<klhelper::ISettings> settings)
    : m_settings(std::move(settings))
{
}

BlackWhiteListReadOnly::~BlackWhiteListReadOnly() = default;

bool BlackWhiteListReadOnly::IsWhitelistActive() const
{
    return ListReadBool(*m_settings, L"UseWhitelist");
}

bool BlackWhiteListReadOnly::AppliesToMeetings() const
{
    return ListReadBool(*m_settings, L"Apply_Blacklist_Or_Whitelist_On_Meeting");
}

std::vector<BlackWhiteListEntry> BlackWhiteListReadOnly::LoadEntries(bool whitelist) const
{
    const std::wstring prefix = whitelist ? L"Whitelist" : L"Blacklist";
    klhelper::ISettings& settings = *m_settings;
    std::vector<BlackWhiteListEntry> entries;
    for (const std::wstring& text : ListReadVector<std::wstring>(settings, prefix))
    {
        std::uint32_t id = 0;
        if (!ParsePartnerID(text, id))
        {
            klhelper::Log(
                L"Whitelist / Blacklist registry KLID entry could not be converted into "
                L"number.",
                klhelper::LogLevelWarning);
            continue;
        }
        entries.emplace_back(id);
    }
    AddNamedEntries(entries, ListReadVector<std::wstring>(settings, prefix + L"Buddy"),
                    ListReadVector<int>(settings, prefix + L"BuddyAccountID"),
                    BlackWhiteListEntry::KindAccount,
                    L"Whitelist / Blacklist: AccountID vector unequal size with buddy vector.");
    AddNamedEntries(entries, ListReadVector<std::wstring>(settings, prefix + L"Company"),
                    ListReadVector<int>(settings, prefix + L"CompanyID"),
                    BlackWhiteListEntry::KindCompany,
                    L"Whitelist / Blacklist: CompanyID vector unequal size with company name "
                    L"vector.");
    return entries;
}

bool BlackWhiteListReadOnly::HasAccountEntries() const
{
    const std::wstring prefix = IsWhitelistActive() ? L"Whitelist" : L"Blacklist";
    return !ListReadVector<int>(*m_settings, prefix + L"BuddyAccountID").empty() ||
           !ListReadVector<int>(*m_settings, prefix + L"CompanyID").empty();
}

bool BlackWhiteListReadOnly::IsAllowed(std::uint32_t connectionMode, std::uint32_t partnerID,
                                       std::uint32_t accountID, const std::wstring& partnerName,
                                       std::uint32_t companyID) const
{
    if (connectionMode == kListMeetingMode && !AppliesToMeetings())
    {
        return true;
    }
    const bool whitelist = IsWhitelistActive();
    for (const BlackWhiteListEntry& entry : LoadEntries(whitelist))
    {
        const bool named = (entry.kind == BlackWhiteListEntry::KindID && partnerID != 0) ||
                           (entry.kind == BlackWhiteListEntry::KindAccount && accountID != 0) ||
                           (entry.kind == BlackWhiteListEntry::KindCompany && companyID != 0);
        if (named && entry.Matches(partnerID, accountID, companyID))
        {
            return whitelist;
        }
    }
    const bool allowed = !whitelist;
    klhelper::Log(klhelper::LogFormat(L"BlackWhiteListReadOnly: No entry for %1% (%2%) black / "
                                      L"whitelist item found. Return value %3%") %
                      partnerID % partnerName % allowed,
                  klhelper::LogLevelVerbose);
    return allowed;
}

}  // namespace klshared
