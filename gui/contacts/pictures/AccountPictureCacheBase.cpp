#include "gui/contacts/pictures/AccountPictureCacheBase.h"

#include <exception>
#include <filesystem>
#include <iterator>
#include <utility>

#include <boost/regex.hpp>
#include <boost/signals2/connection.hpp>

#include "app/mainwindow/CMessageLayer.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/contacts/pictures/AccountPictureStorage.h"
#include "gui/contacts/tree/BuddyTypes.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/SettingsKeys.h"

namespace klgui
{
namespace
{

using klhelper::Log;
using klhelper::LogFormat;
using CacheLock = std::lock_guard<std::recursive_mutex>;

constexpr const wchar_t* kPictureCacheLoggedInKey = L"Is_Logged_In";

// The sizes a picture of the user's own is applied at, in this order.
constexpr unsigned kLocalPictureSizes[] = {16, 64, 128, 256};

// The characters of a host name that mean something in a pattern.
bool IsPatternCharacterOfHost(char character)
{
    static constexpr char kSpecial[] = ".^$|()[]{}*+?\\/";
    for (const char special : kSpecial)
    {
        if (special != '\0' && character == special)
        {
            return true;
        }
    }
    return false;
}

std::string CachedPicturePath(const std::string& folder, const std::string& name)
{
    return (std::filesystem::path(folder) / name).string();
}

std::string AccountPictureHostSetting()
{
    const auto settings = klshared::GetUserSettings();
    if (!settings ||
        !settings->IsPropertyRegistered(klhelper::BaseSettingsKeys::AccountPictureHost))
    {
        return {};
    }
    return klhelper::WStringToUtf8(
        settings->GetString(klhelper::BaseSettingsKeys::AccountPictureHost));
}

bool AddressMatchesPicturePattern(const std::string& pattern, const std::string& address)
{
    try
    {
        const boost::regex expression(pattern, boost::regex::perl);
        return boost::regex_match(address, expression);
    }
    catch (const std::exception& error)
    {
        // A pattern the servers sent that does not compile, or a match too
        // complex to finish: the address is not admitted.
        klhelper::LogException(L"AccountPictureCacheBase::DownloadPicture: address check", error);
        return false;
    }
}

}  // namespace

AccountPictureCacheBase::AccountPictureCacheBase(std::unique_ptr<PictureDownloader> downloader,
                                                 std::shared_ptr<PictureUploader> uploader,
                                                 std::shared_ptr<GuiTimerSource> timers)
    : m_downloader(std::move(downloader)),
      m_uploader(std::move(uploader)),
      m_timers(std::move(timers))
{
}

AccountPictureCacheBase::~AccountPictureCacheBase() = default;

void AccountPictureCacheBase::Init()
{
    if (const auto settings = klshared::GetUserSettings();
        settings && settings->IsPropertyRegistered(kPictureCacheLoggedInKey))
    {
        const std::weak_ptr<AccountPictureCacheBase> weak = weak_from_this();
        auto connection = settings->ConnectValueChanged(
            kPictureCacheLoggedInKey,
            [weak](const std::wstring&, const klhelper::PropertyValue&)
            {
                if (const auto self = weak.lock())
                {
                    self->OnLoggedInChanged();
                }
            });
        CacheLock lock(m_mutex);
        m_settingsObserver = std::make_unique<boost::signals2::scoped_connection>(connection);
    }
    OnLoggedInChanged();
}

void AccountPictureCacheBase::OnLoggedInChanged()
{
    const auto settings = klshared::GetUserSettings();
    if (settings && settings->IsPropertyRegistered(kPictureCacheLoggedInKey) &&
        settings->GetBool(kPictureCacheLoggedInKey))
    {
        RefreshPicturePattern();
    }
}

void AccountPictureCacheBase::RefreshPicturePattern()
{
    {
        CacheLock lock(m_mutex);
        const std::chrono::milliseconds now =
            m_timers ? m_timers->Now()
                     : std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch());
        if (m_lastPatternRequest && now - *m_lastPatternRequest <= kPatternRefreshPeriod)
        {
            return;
        }
        m_lastPatternRequest = now;
    }
    // Also when it is held: the servers may have changed it since.
    CMessageLayer::RequestMessage(kPatternMessageID, true);
}

void AccountPictureCacheBase::Shutdown()
{
    CacheLock lock(m_mutex);
    m_shuttingDown = true;
    // The downloader fails what it still holds; those completions find the
    // cache shutting down.
    m_downloader.reset();
    m_uploader.reset();
    m_cleanupTimer.reset();
    m_settingsObserver.reset();
    SetLoggedInAccount(0);
    m_accounts.clear();
    m_outdatedURLs.clear();
}

std::shared_ptr<PictureContainer> AccountPictureCacheBase::GetPicture(std::uint32_t accountID,
                                                                      const std::string& baseURL,
                                                                      AccountPictureSize size,
                                                                      unsigned flags)
{
    if (accountID == 0 || baseURL.empty())
    {
        return nullptr;
    }
    CacheLock lock(m_mutex);
    AccountEntry& account = m_accounts[accountID];
    unsigned sizeValue = static_cast<unsigned>(size);
    unsigned width = sizeValue;
    unsigned height = sizeValue;
    AdjustSizeForScale(sizeValue, width, height, flags);
    const std::string address = UpdateBaseURL(account, baseURL);
    PictureEntry& entry = account.pictures[sizeValue];
    if (address.empty() && !entry.stored)
    {
        return nullptr;
    }
    const auto variant = entry.variants.find(flags);
    if (variant != entry.variants.end())
    {
        if (auto held = variant->second.lock())
        {
            return held;
        }
    }
    std::shared_ptr<PictureContainer> result;
    if (entry.stored)
    {
        const auto data = GetPictureData(entry);
        if (!data)
        {
            return nullptr;
        }
        result = CreatePicture(entry, data, sizeValue, flags, width, height);
    }
    else if (!entry.downloading && !address.empty() && account.uploadCount == 0)
    {
        DownloadPicture(accountID, address, sizeValue);
    }
    entry.variants[flags] = result;
    return result;
}

void AccountPictureCacheBase::AdjustSizeForScale(unsigned& size, unsigned& width, unsigned& height,
                                                 unsigned flags)
{
    const double scaleX = GetScaleFactorX();
    const double scaleY = GetScaleFactorY();
    if ((scaleX == 1.0 && scaleY == 1.0) || (flags & PictureFlagScaleToScreen) == 0)
    {
        return;
    }
    // One step up, not to the scaled size: only these sizes are fetched.
    switch (size)
    {
        case 16:
            size = 64;
            break;
        case 64:
            size = 128;
            break;
        case 128:
            size = 256;
            break;
        default:
            break;
    }
    width = static_cast<unsigned>(width * scaleX);
    height = static_cast<unsigned>(height * scaleY);
}

std::string AccountPictureCacheBase::UpdateBaseURL(AccountEntry& entry, const std::string& baseURL)
{
    if (baseURL == entry.baseURL)
    {
        return baseURL;
    }
    if (m_outdatedURLs.count(baseURL) != 0)
    {
        // The caller still holds an address that was replaced.
        return entry.baseURL;
    }
    if (entry.uploadCount == 0)
    {
        m_outdatedURLs.insert(entry.baseURL);
        entry.baseURL = baseURL;
        entry.pictures.clear();
    }
    return baseURL;
}

std::string AccountPictureCacheBase::BuiltInPattern(const std::string& host)
{
    std::string escaped;
    for (const char character : host)
    {
        if (IsPatternCharacterOfHost(character))
        {
            escaped += '\\';
        }
        escaped += character;
    }
    return "^https://(" + escaped +
           ")/([a-zA-Z0-9\\-_.~!*'();:@&=+$,/?#\\[\\]]|%[a-fA-F0-9][a-fA-F0-9])*$";
}

std::string AccountPictureCacheBase::CurrentPattern()
{
    const std::string fromServers =
        klhelper::WStringToUtf8(CMessageLayer::GetMessageText(kPatternMessageID));
    return fromServers.empty() ? BuiltInPattern(AccountPictureHostSetting()) : fromServers;
}

std::string AccountPictureCacheBase::BuildPictureURL(const std::string& baseURL, unsigned size)
{
    if (size == 0)
    {
        return baseURL;
    }
    const unsigned bucket = size <= 16 ? 16 : size <= 64 ? 64 : size <= 128 ? 128 : 256;
    static const std::string kPlaceholder = "[size]";
    const std::string digits = std::to_string(bucket);
    std::string address = baseURL;
    std::size_t at = 0;
    while ((at = address.find(kPlaceholder, at)) != std::string::npos)
    {
        address.replace(at, kPlaceholder.size(), digits);
        at += digits.size();
    }
    return address;
}

void AccountPictureCacheBase::DownloadPicture(std::uint32_t accountID, const std::string& baseURL,
                                              unsigned size)
{
    CacheLock lock(m_mutex);
    const std::string pattern = CurrentPattern();
    AccountEntry& account = m_accounts[accountID];
    if (account.uploadCount != 0)
    {
        return;
    }
    const std::string address = BuildPictureURL(baseURL, size);
    if (address.empty())
    {
        return;
    }
    PictureEntry& entry = account.pictures[size];
    if (!m_downloader || entry.attempts >= kMaximumAttempts)
    {
        return;
    }
    // A refused address counts as well, so it is tried at most so often.
    ++entry.attempts;
    if (!AddressMatchesPicturePattern(pattern, baseURL))
    {
        Log(LogFormat(L"AccountPictureCacheBase::DownloadPicture. Denied account picture [%1%] "
                      L"download from %2%") %
                accountID % klhelper::Utf8ToWString(baseURL),
            klhelper::LogLevelWarning);
        return;
    }
    entry.downloading = true;
    Log(LogFormat(L"AccountPictureCacheBase::DownloadPicture: Account: %1%, URL: %2%") % accountID %
            klhelper::Utf8ToWString(address),
        klhelper::LogLevelVerbose);
    const auto self = shared_from_this();
    m_downloader->DownloadPicture(
        address,
        [self, accountID, baseURL, size](bool success, const klhelper::ByteArrayTuple& data,
                                         const std::string& contentType)
        { self->OnDownloadFinished(accountID, baseURL, size, success, data, contentType); });
}

void AccountPictureCacheBase::OnDownloadFinished(std::uint32_t accountID,
                                                 const std::string& baseURL, unsigned size,
                                                 bool success, const klhelper::ByteArrayTuple& data,
                                                 const std::string& contentType)
{
    if (baseURL.empty())
    {
        return;
    }
    {
        CacheLock lock(m_mutex);
        const auto account = m_accounts.find(accountID);
        if (m_shuttingDown || account == m_accounts.end() || account->second.baseURL != baseURL)
        {
            // Late: the address changed, or the cache is going.
            return;
        }
        PictureEntry& entry = account->second.pictures[size];
        entry.downloading = false;
        if (!success)
        {
            return;
        }
        auto copy = std::make_shared<klhelper::ByteArrayTuple>(
            klhelper::ByteArrayTuple::Copy(data.Data(), data.Length()));
        StorePictureBytes(entry, copy, contentType);
        SetPicture(accountID, size, nullptr);
    }
    RaisePictureEvent(accountID);
}

void AccountPictureCacheBase::StorePictureBytes(
    PictureEntry& entry, const std::shared_ptr<klhelper::ByteArrayTuple>& data,
    const std::string& mimeType)
{
    CacheLock lock(m_mutex);
    entry.fileName = AccountPictureStorage::NewPictureFileName();
    if (m_currentAccount != 0)
    {
        WritePictureFile(entry.fileName, *data);
    }
    entry.mimeType = mimeType;
    entry.data = data;
}

void AccountPictureCacheBase::SetPicture(std::uint32_t accountID, unsigned size,
                                         const std::shared_ptr<PictureContainer>& picture)
{
    CacheLock lock(m_mutex);
    PictureEntry& entry = m_accounts[accountID].pictures[size];
    entry.downloading = false;
    entry.releaseMark = false;
    entry.stored = true;
    entry.variants.clear();
    entry.variants[0] = picture;
}

std::shared_ptr<klhelper::ByteArrayTuple> AccountPictureCacheBase::GetPictureData(
    PictureEntry& entry)
{
    CacheLock lock(m_mutex);
    if (!entry.data)
    {
        entry.data = std::make_shared<klhelper::ByteArrayTuple>();
        if (!ReadPictureFile(entry.fileName, *entry.data))
        {
            // Downloaded again on the next request.
            entry.stored = false;
            entry.data.reset();
        }
    }
    entry.releaseMark = false;
    return entry.data;
}

std::shared_ptr<PictureContainer> AccountPictureCacheBase::CreatePicture(
    PictureEntry& entry, const std::shared_ptr<klhelper::ByteArrayTuple>& data, unsigned size,
    unsigned flags, unsigned width, unsigned height)
{
    CacheLock lock(m_mutex);
    auto picture = CreatePictureFromData(data, size, entry.mimeType);
    entry.variants[0] = picture;
    if ((flags & PictureFlagGrayed) != 0)
    {
        picture = GrayscalePicture(picture);
    }
    if ((flags & PictureFlagMirrored) != 0)
    {
        picture = MirrorPicture(picture);
    }
    if ((flags & PictureFlagScaleToScreen) != 0)
    {
        picture = ResizePicture(picture, width, height);
    }
    return picture;
}

void AccountPictureCacheBase::SetLoggedInAccount(std::uint32_t accountID)
{
    CacheLock lock(m_mutex);
    if (m_currentAccount != 0 && accountID == 0)
    {
        WritePictureIndex();
        m_currentAccount = 0;
        RaisePictureEvent(0);
    }
    else if (m_currentAccount == 0 && accountID != 0 && !m_shuttingDown)
    {
        m_accounts.clear();
        m_outdatedURLs.clear();
        m_currentAccount = accountID;
        OpenAccountFolder();
        RaisePictureEvent(accountID);
        m_cleanupTimer.reset();
        StartCleanupTimer();
    }
}

void AccountPictureCacheBase::OpenAccountFolder()
{
    CacheLock lock(m_mutex);
    const std::string folder = GetCachePath(m_currentAccount);
    if (folder.empty())
    {
        return;
    }
    AccountPictureStorage::CreateCacheFolder(folder);
    AccountPictureStorage::ReadPictures(folder, m_accounts);
}

void AccountPictureCacheBase::WritePictureIndex()
{
    CacheLock lock(m_mutex);
    const std::string folder = GetCachePath(m_currentAccount);
    if (!folder.empty())
    {
        AccountPictureStorage::WritePictures(folder, m_accounts);
    }
}

bool AccountPictureCacheBase::ReadPictureFile(const std::string& fileName,
                                              klhelper::ByteArrayTuple& data)
{
    CacheLock lock(m_mutex);
    const std::string folder = GetCachePath(m_currentAccount);
    return !folder.empty() && AccountPictureStorage::IsPlainFileName(fileName) &&
           AccountPictureStorage::ReadFile(CachedPicturePath(folder, fileName), data);
}

void AccountPictureCacheBase::WritePictureFile(const std::string& fileName,
                                               const klhelper::ByteArrayTuple& data)
{
    CacheLock lock(m_mutex);
    const std::string folder = GetCachePath(m_currentAccount);
    if (!folder.empty())
    {
        // Not checked: the bytes stay in memory, and the storage logs.
        AccountPictureStorage::WriteFile(CachedPicturePath(folder, fileName), data);
    }
}

void AccountPictureCacheBase::StartCleanupTimer()
{
    if (!m_timers)
    {
        return;
    }
    // The pending wait holds the cache until Shutdown cancels it.
    const auto self = shared_from_this();
    m_cleanupTimer = m_timers->Start(kCleanupPeriod, [self] { self->OnCleanupTimer(); });
}

void AccountPictureCacheBase::OnCleanupTimer()
{
    CacheLock lock(m_mutex);
    if (m_shuttingDown)
    {
        return;
    }
    for (auto& account : m_accounts)
    {
        for (auto& picture : account.second.pictures)
        {
            PictureEntry& entry = picture.second;
            if (entry.releaseMark)
            {
                entry.data.reset();
                entry.releaseMark = false;
            }
            else if (entry.data && entry.data.use_count() == 1)
            {
                // No picture made from the bytes is alive: they go at the
                // next round unless one is made before.
                entry.releaseMark = true;
            }
        }
    }
    StartCleanupTimer();
}

void AccountPictureCacheBase::UploadPicture(const klbuddytypes::tAccountProperties& account,
                                            const klhelper::ByteArrayTuple& data,
                                            const std::string& mimeType,
                                            PictureUploadCallback callback, bool applyLocally)
{
    std::shared_ptr<PictureUploader> uploader;
    const std::uint32_t accountID = account.accountID;
    {
        CacheLock lock(m_mutex);
        if (!m_uploader)
        {
            return;
        }
        uploader = m_uploader;
        if (applyLocally)
        {
            ++m_accounts[accountID].uploadCount;
            SetLocalPicture(accountID, data, mimeType);
        }
    }
    const auto self = shared_from_this();
    uploader->UploadPicture(
        account, data, mimeType,
        [self, accountID, callback = std::move(callback), applyLocally](PictureErrorCode result)
        { self->OnUploadFinished(accountID, callback, applyLocally, result); });
}

void AccountPictureCacheBase::SetLocalPicture(std::uint32_t accountID,
                                              const klhelper::ByteArrayTuple& data,
                                              const std::string& mimeType)
{
    if (data.Empty())
    {
        return;
    }
    CacheLock lock(m_mutex);
    const auto bytes = std::make_shared<klhelper::ByteArrayTuple>(
        klhelper::ByteArrayTuple::Copy(data.Data(), data.Length()));
    // Decoded once at the largest size it is kept at, never whole.
    const auto picture = CreatePictureFromData(
        bytes, kLocalPictureSizes[std::size(kLocalPictureSizes) - 1], mimeType);
    if (!picture)
    {
        return;
    }
    AccountEntry& account = m_accounts[accountID];
    for (const unsigned size : kLocalPictureSizes)
    {
        // The bytes stay with each entry, so that the picture is made again
        // once the one made here is let go, instead of an older file.
        StorePictureBytes(account.pictures[size], bytes, mimeType);
        SetPicture(accountID, size, ResizePicture(picture, size, size));
    }
    RaisePictureEvent(accountID);
}

void AccountPictureCacheBase::OnUploadFinished(std::uint32_t accountID,
                                               const PictureUploadCallback& callback,
                                               bool applyLocally, PictureErrorCode result)
{
    if (applyLocally)
    {
        CacheLock lock(m_mutex);
        const auto account = m_accounts.find(accountID);
        if (account != m_accounts.end())
        {
            if (account->second.uploadCount > 0)
            {
                --account->second.uploadCount;
            }
            if (account->second.uploadCount == 0)
            {
                RefreshAfterUpload(accountID);
            }
        }
    }
    if (callback)
    {
        callback(result);
    }
}

void AccountPictureCacheBase::RefreshAfterUpload(std::uint32_t accountID)
{
    CacheLock lock(m_mutex);
    AccountEntry& account = m_accounts[accountID];
    if (account.baseURL.empty())
    {
        account.pictures.clear();
    }
    else
    {
        for (auto picture = account.pictures.begin(); picture != account.pictures.end();)
        {
            if (picture->first == 16 || picture->first == 64)
            {
                picture->second.attempts = 0;
                DownloadPicture(accountID, account.baseURL, picture->first);
                ++picture;
            }
            else
            {
                // Fetched again when next asked for.
                picture = account.pictures.erase(picture);
            }
        }
    }
    RaisePictureEvent(accountID);
}

void AccountPictureCacheBase::RaisePictureEvent(std::uint32_t accountID)
{
    auto properties = std::make_shared<klshared::CEventProperties>();
    properties->SetUInt(klshared::PROPERTY_ACCOUNT_ID, accountID);
    klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_ACCOUNT_PICTURE_CHANGED,
                                                   properties);
}

}  // namespace klgui
