#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "core/threads/SignalConnectionDeclarations.h"
#include "gui/contacts/pictures/AccountPictureEntries.h"
#include "gui/contacts/pictures/AccountPictureTypes.h"

namespace klgui
{

class GuiTimer;
class GuiTimerSource;

// The process-wide cache of account pictures. A caller names an account,
// the base address of its picture (which may hold "[size]"), a size and
// picture flags; the cache answers from memory, from the signed-in
// account's disk cache or, when it has nothing, fetches the picture after
// checking its address against the address pattern (the text of server
// message 41, else https on the one picture host of the setting
// "AccountPictureHost"). Whenever the pictures of an account may have
// changed it raises the picture event (1060, with the account in property
// 1042; 0 after a sign-out) on the process-wide event hub. It also runs the
// upload of the user's own picture and can show that picture at once.
//
// The platform class supplies the scale factor, the images and their
// transformations and the cache folder.
//
// Threads: GetPicture, SetLoggedInAccount and UploadPicture from the
// interface's threads; download completions come on the downloader's
// thread, the cleanup timer and upload completions on the timer source's
// and the uploader's threads. One recursive mutex guards all state; image
// work runs under it on whichever thread asks. The picture event is raised
// on the thread that made the change (by SetLoggedInAccount and the local
// picture of an upload while holding the mutex): its handlers must not wait
// for another thread that takes the cache. Nothing starts after Shutdown;
// completions that arrive later change nothing.
class AccountPictureCacheBase : public std::enable_shared_from_this<AccountPictureCacheBase>
{
public:
    // The least time between two requests of the address pattern.
    static constexpr std::chrono::seconds kPatternRefreshPeriod{86400};
    // Period of the cleanup that lets unused picture bytes leave memory.
    static constexpr std::chrono::seconds kCleanupPeriod{60};
    // Downloads started per account and size before the cache gives up.
    static constexpr unsigned kMaximumAttempts = 5;
    // The server message that holds the address pattern.
    static constexpr int kPatternMessageID = 41;

    // `downloader` or `uploader` may be empty: the cache then downloads,
    // respectively uploads, nothing, as after Shutdown. `timers` keeps the
    // cleanup timer and the clock of the daily pattern request.
    AccountPictureCacheBase(std::unique_ptr<PictureDownloader> downloader,
                            std::shared_ptr<PictureUploader> uploader,
                            std::shared_ptr<GuiTimerSource> timers);
    virtual ~AccountPictureCacheBase();
    AccountPictureCacheBase(const AccountPictureCacheBase&) = delete;
    AccountPictureCacheBase& operator=(const AccountPictureCacheBase&) = delete;

    // Once, on a new cache held by a shared pointer: observes the setting
    // "Is_Logged_In" and requests the address pattern while it is true.
    void Init();
    // Once: nothing downloads or uploads afterwards; the open account's
    // index is saved and the cache forgets every picture.
    void Shutdown();

    // The picture, or empty when none is there yet (a download may then
    // have started; the picture event tells when to ask again). Empty for
    // account 0 or an empty address.
    std::shared_ptr<PictureContainer> GetPicture(std::uint32_t accountID,
                                                 const std::string& baseURL,
                                                 AccountPictureSize size, unsigned flags);
    // The signed-in account after a sign-in, 0 after a sign-out: opens, or
    // saves and closes, that account's disk cache. A second account while
    // one is open, or 0 while none is, changes nothing.
    void SetLoggedInAccount(std::uint32_t accountID);
    // Uploads the signed-in account's new picture; `callback` hears the
    // result once (not at all when the cache has no uploader). With
    // `applyLocally` the picture is shown for the account at once, and its
    // address stays and no download starts until the upload ended.
    void UploadPicture(const klbuddytypes::tAccountProperties& account,
                       const klhelper::ByteArrayTuple& data, const std::string& mimeType,
                       PictureUploadCallback callback, bool applyLocally);

    // The address of a picture of `size`: "[size]" replaced by 16, 64, 128
    // or 256 (the bucket the size falls in); size 0 leaves it as it is.
    static std::string BuildPictureURL(const std::string& baseURL, unsigned size);
    // The built-in pattern: https on `host` alone.
    static std::string BuiltInPattern(const std::string& host);

    // The platform's part. Called with the cache's mutex held.
    virtual double GetScaleFactorX() = 0;
    virtual double GetScaleFactorY() = 0;
    // A picture of the file's bytes, `size` x `size` points (0: the file's
    // own size); empty when the bytes are no picture.
    virtual std::shared_ptr<PictureContainer> CreatePictureFromData(
        const std::shared_ptr<klhelper::ByteArrayTuple>& data, unsigned size,
        const std::string& mimeType) = 0;
    virtual std::shared_ptr<PictureContainer> MirrorPicture(
        const std::shared_ptr<PictureContainer>& picture) = 0;
    virtual std::shared_ptr<PictureContainer> ResizePicture(
        const std::shared_ptr<PictureContainer>& picture, unsigned width, unsigned height) = 0;
    virtual std::shared_ptr<PictureContainer> GrayscalePicture(
        const std::shared_ptr<PictureContainer>& picture) = 0;
    // The folder of an account's disk cache (UTF-8).
    virtual std::string GetCachePath(std::uint32_t accountID) = 0;
    virtual std::shared_ptr<klhelper::ByteArrayTuple> GetPictureSourceData(
        const std::shared_ptr<PictureContainer>& picture) = 0;
    // The picture of `data` for `entry`, with the flags applied in the
    // order grey, mirrored, scaled to `width` x `height`; the unmodified
    // one is kept as the entry's variant 0.
    virtual std::shared_ptr<PictureContainer> CreatePicture(
        PictureEntry& entry, const std::shared_ptr<klhelper::ByteArrayTuple>& data, unsigned size,
        unsigned flags, unsigned width, unsigned height);

private:
    void OnLoggedInChanged();
    void RefreshPicturePattern();
    void AdjustSizeForScale(unsigned& size, unsigned& width, unsigned& height, unsigned flags);
    std::string UpdateBaseURL(AccountEntry& entry, const std::string& baseURL);
    std::string CurrentPattern();
    void DownloadPicture(std::uint32_t accountID, const std::string& baseURL, unsigned size);
    void OnDownloadFinished(std::uint32_t accountID, const std::string& baseURL, unsigned size,
                            bool success, const klhelper::ByteArrayTuple& data,
                            const std::string& contentType);
    void SetPicture(std::uint32_t accountID, unsigned size,
                    const std::shared_ptr<PictureContainer>& picture);
    std::shared_ptr<klhelper::ByteArrayTuple> GetPictureData(PictureEntry& entry);
    void SetLocalPicture(std::uint32_t accountID, const klhelper::ByteArrayTuple& data,
                         const std::string& mimeType);
    void OnUploadFinished(std::uint32_t accountID, const PictureUploadCallback& callback,
                          bool applyLocally, PictureErrorCode result);
    void RefreshAfterUpload(std::uint32_t accountID);
    // The picture bytes of a download or of the user's own picture, kept
    // by the entry and, while an account is signed in, in a new file.
    void StorePictureBytes(PictureEntry& entry,
                           const std::shared_ptr<klhelper::ByteArrayTuple>& data,
                           const std::string& mimeType);
    // The signed-in account's folder: its index and picture files.
    void OpenAccountFolder();
    void WritePictureIndex();
    bool ReadPictureFile(const std::string& fileName, klhelper::ByteArrayTuple& data);
    void WritePictureFile(const std::string& fileName, const klhelper::ByteArrayTuple& data);
    void StartCleanupTimer();
    void OnCleanupTimer();
    static void RaisePictureEvent(std::uint32_t accountID);

    std::recursive_mutex m_mutex;
    AccountPictureMap m_accounts;
    bool m_shuttingDown = false;
    std::unique_ptr<PictureDownloader> m_downloader;
    std::shared_ptr<PictureUploader> m_uploader;
    std::set<std::string> m_outdatedURLs;
    std::uint32_t m_currentAccount = 0;
    std::unique_ptr<boost::signals2::scoped_connection> m_settingsObserver;
    std::optional<std::chrono::milliseconds> m_lastPatternRequest;
    const std::shared_ptr<GuiTimerSource> m_timers;
    std::unique_ptr<GuiTimer> m_cleanupTimer;
};

}  // namespace klgui
