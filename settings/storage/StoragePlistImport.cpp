/*
 * Copies settings from a legacy preference domain into a new one and retires the old password
 * entry. Import leaves a target with more than one key alone; otherwise it merges the legacy
 * entries in and renames the password key. MoveOldPassword works inside one domain and relies on
 * ParseExportDate to decide whether the password is recent enough to hand over. Both make their
 * edits within one Modify call and store the exported password as a flat key with a backslash in
 * its name.
 */
#include "settings/storage/StoragePlistImport.h"

#include <chrono>

#include "settings/plist/CivilDate.h"

namespace klhelper
{
namespace
{
// Consumes c if it comes next. On a mismatch or at the end of the text pos stays put, so callers
// may ignore the answer for optional characters.
bool Expect(const std::string& text, std::size_t& pos, char c)
{
    if (pos < text.size() && text[pos] == c)
    {
        ++pos;
        return true;
    }
    return false;
}

// Subtracts the zone offset to get UTC: "2024-05-01 14:00:00 +0200" has an offset of 7200 seconds
// and yields 12:00:00 UTC. Without a zone the offset stays 0.
std::optional<std::int64_t> ParseDateText(const std::string& text)
{
    std::size_t pos = text.find_first_not_of(" \t");
    if (pos == std::string::npos)
    {
        return std::nullopt;
    }
    std::int64_t seconds = 0;
    if (!ReadDateAndTime(text, pos, " T", seconds))
    {
        return std::nullopt;
    }
    std::int64_t offsetSeconds = 0;
    Expect(text, pos, ' ');
    if (Expect(text, pos, 'Z'))
    {
    }
    else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
    {
        const bool negative = text[pos] == '-';
        ++pos;
        unsigned offsetHours = 0, offsetMinutes = 0;
        if (!ReadDecimalDigits(text, pos, 2, offsetHours))
        {
            return std::nullopt;
        }
        // The colon is optional, so "+05:30" and "+0530" both give 19800 seconds.
        Expect(text, pos, ':');
        if (!ReadDecimalDigits(text, pos, 2, offsetMinutes) || offsetHours > 23 ||
            offsetMinutes > 59)
        {
            return std::nullopt;
        }
        const std::int64_t offset = std::int64_t{offsetHours} * 3600 + offsetMinutes * 60;
        offsetSeconds = negative ? -offset : offset;
    }
    // Only blanks and line ends may follow; other trailing text rejects the whole date.
    if (text.find_first_not_of(" \t\r\n", pos) != std::string::npos)
    {
        return std::nullopt;
    }
    return seconds - offsetSeconds;
}

std::int64_t NowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
}  // namespace

std::optional<std::int64_t> StoragePlistImport::ParseExportDate(const PlistValue& value)
{
    if (value.Is(PlistValue::Type::Date))
    {
        return value.DateValue();
    }
    if (value.Is(PlistValue::Type::String))
    {
        return ParseDateText(value.StringValue());
    }
    return std::nullopt;
}

bool StoragePlistImport::HasKey(const std::string& key, const std::string& applicationId,
                                PreferenceUserScope userScope, PreferenceHostScope hostScope)
{
    return PreferenceDomain(applicationId, userScope, hostScope).CopyValue(key).has_value();
}

bool StoragePlistImport::StoragePlistExists(const std::string& applicationId,
                                            PreferenceUserScope userScope,
                                            PreferenceHostScope hostScope)
{
    return PreferenceDomain(applicationId, userScope, hostScope).CopyKeyList().size() > 1;
}

void StoragePlistImport::Import(const std::string& applicationId, PreferenceUserScope userScope,
                                PreferenceHostScope hostScope,
                                const std::string& legacyApplicationId, bool force)
{
    if (StoragePlistExists(applicationId, userScope, hostScope))
    {
        return;
    }
    const PreferenceDomain legacy(legacyApplicationId, userScope, hostScope);
    const PreferenceDomain::Dictionary legacyEntries = legacy.CopyAll();
    if (!force && legacyEntries.count(kAlwaysOnlineKey) != 0)
    {
        return;
    }
    if (legacyEntries.empty())
    {
        return;
    }
    PreferenceDomain target(applicationId, userScope, hostScope);
    target.Modify(
        [&](PreferenceDomain::Dictionary& entries)
        {
            for (const auto& entry : legacyEntries)
            {
                // Target entries under other names survive; where names are equal, the legacy
                // value wins.
                entries[entry.first == kOldPasswordKey ? std::string(kExportedPasswordKey)
                                                       : entry.first] = entry.second;
            }
            return true;
        });
}

void StoragePlistImport::MoveOldPassword(const std::string& applicationId,
                                         PreferenceUserScope userScope,
                                         PreferenceHostScope hostScope)
{
    PreferenceDomain domain(applicationId, userScope, hostScope);
    domain.Modify(
        [](PreferenceDomain::Dictionary& entries)
        {
            if (entries.empty())
            {
                return false;
            }
            bool changed = false;
            const auto date = entries.find(kDateKey);
            if (date != entries.end())
            {
                const std::optional<std::int64_t> exported = ParseExportDate(date->second);
                // The date is removed even when it could not be parsed or is too old, so it cannot
                // justify a handover in a later call. It has to be parsed before this, while the
                // entry still exists.
                entries.erase(date);
                changed = true;
                const auto password = entries.find(kOldPasswordKey);
                // The bound is strict: an export exactly 7200 seconds old is refused, one 7199
                // seconds old passes.
                if (exported && *exported > NowSeconds() - kExportLifetimeSeconds &&
                    password != entries.end())
                {
                    entries[kExportedPasswordKey] = password->second;
                }
            }
            // The erase stands left of the || so that it runs even when changed is already true.
            // Swapped, the old password would stay whenever a date had been present.
            changed = entries.erase(kOldPasswordKey) > 0 || changed;
            return changed;
        });
}

}  // namespace klhelper
