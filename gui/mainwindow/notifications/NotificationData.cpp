/*
 * Keeps notice records in a process-wide map by identifier and turns a record into a small archive
 * and back. The archive holds the identifier alone, so Unarchive finds the same live record
 * through FindInPool instead of building a copy. The map owns its records until Discard, and one
 * mutex guards every access to it.
 */
#include "gui/mainwindow/notifications/NotificationData.h"

#include <map>
#include <mutex>
#include <sstream>

#include "core/identity/Guid.h"
#include "core/text/TextConversion.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/plist/PlistXml.h"

namespace klgui
{
namespace
{

std::mutex g_recordPoolMutex;

// Built on first use. The caller must hold g_recordPoolMutex for as long as it uses the map or an
// iterator into it.
std::map<std::string, std::shared_ptr<NotificationData>>& RecordPool()
{
    static std::map<std::string, std::shared_ptr<NotificationData>> pool;
    return pool;
}

double DefaultTimeoutSeconds()
{
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return 0;
    }
    // Milliseconds become seconds; the floating divisor keeps fractions, so 2500 gives 2.5.
    return settings->GetInt(klshared::UserSettingsKeys::BuddyNotificationTimeout) / 1000.0;
}

}  // namespace

// Does not enter the record into the pool; only Create does, so a record built directly cannot be
// found again from its archive.
NotificationData::NotificationData(std::string identifier) : m_identifier(std::move(identifier)) {}

std::shared_ptr<NotificationData> NotificationData::Create()
{
    auto record = std::make_shared<NotificationData>(
        klhelper::CreateGuidStringUtf8(klhelper::GuidFormatDashes));
    record->notificationTimeout = DefaultTimeoutSeconds();
    // The identifier and time-out are ready before the lock is taken, which then covers just the
    // insertion.
    std::lock_guard<std::mutex> lock(g_recordPoolMutex);
    RecordPool()[record->Identifier()] = record;
    return record;
}

std::shared_ptr<NotificationData> NotificationData::FindInPool(const std::string& identifier)
{
    std::lock_guard<std::mutex> lock(g_recordPoolMutex);
    const auto found = RecordPool().find(identifier);
    return found == RecordPool().end() ? nullptr : found->second;
}

std::size_t NotificationData::PoolSize()
{
    std::lock_guard<std::mutex> lock(g_recordPoolMutex);
    return RecordPool().size();
}

std::vector<std::uint8_t> NotificationData::Archive() const
{
    const std::string document = klhelper::WritePlistXml(klhelper::PlistValue::Dictionary(
        {{kIdentifierKey, klhelper::PlistValue::String(m_identifier)}}));
    return std::vector<std::uint8_t>(document.begin(), document.end());
}

std::shared_ptr<NotificationData> NotificationData::Unarchive(
    const std::vector<std::uint8_t>& archive)
{
    klhelper::PlistValue root;
    std::string error;
    // The root's type is looked at only after a successful parse; malformed text and a root of
    // another type both end as an empty result.
    if (!klhelper::ParsePlistXml(std::string(archive.begin(), archive.end()), root, error) ||
        !root.Is(klhelper::PlistValue::Type::Dictionary))
    {
        return nullptr;
    }
    const auto& entries = root.DictionaryValue();
    const auto identifier = entries.find(kIdentifierKey);
    if (identifier == entries.end() || !identifier->second.Is(klhelper::PlistValue::Type::String))
    {
        return nullptr;
    }
    return FindInPool(identifier->second.StringValue());
}

void NotificationData::Discard() const
{
    // The pool's reference goes after the lock is released: the record's
    // handlers may hold objects whose destructors show or discard notices.
    std::shared_ptr<NotificationData> released;
    std::lock_guard<std::mutex> lock(g_recordPoolMutex);
    const auto found = RecordPool().find(m_identifier);
    if (found != RecordPool().end())
    {
        // Moved out first, since erasing the entry with its reference could destroy the record
        // under the lock, and a handler's destructor that discards another notice would then block
        // on this mutex.
        released = std::move(found->second);
        RecordPool().erase(found);
    }
}

std::string NotificationData::Description() const
{
    std::ostringstream text;
    text << "<NotificationData: " << static_cast<const void*>(this) << "> {"
         << "actionButtonTitle = \"" << klhelper::WStringToUtf8(actionButtonTitle) << "\"; "
         << "continous = " << continous << "; flags = " << flags << "; identifier = \""
         << m_identifier << "\"; informativeText = \"" << klhelper::WStringToUtf8(informativeText)
         << "\"; notificationId = " << notificationId
         << "; notificationTimeout = " << notificationTimeout
         << "; notificationType = " << notificationType << "; title = \""
         << klhelper::WStringToUtf8(title) << "\"; }";
    return text.str();
}

}  // namespace klgui
