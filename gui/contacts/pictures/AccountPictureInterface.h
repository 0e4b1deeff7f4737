#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/boxes/KLSingleton.h"
#include "app/ui/Images.h"
#include "gui/client/window/ScreenConfiguration.h"
#include "gui/contacts/pictures/AccountPictureTypes.h"
#include "gui/mainwindow/InterfaceError.h"

namespace klhelper
{
class SerialWorkQueue;
}

namespace klgui
{
class AccountPictureCacheBase;
class CBListItem;

// The interface's entry point to the account pictures: the pictures of an
// account, of the signed-in account and of a contact as the process-wide
// picture cache has them, the opening and closing of the signed-in
// account's disk cache, the screen whose scale the pictures are made for,
// and the preparation and upload of the user's own new picture. It keeps no
// pictures of its own; an empty image means the cache has none yet (it then
// fetches it and raises the picture event).
//
// Threads: the queries and the screen from any thread (the cache locks
// itself). An upload's preparation runs on the interface's own serial queue
// (a thread of its own), so that image conversions block neither the main
// thread nor the I/O worker; its outcome always reaches the caller's callback on the main
// thread. The callback may destroy whatever it likes, the interface too.
class AccountPictureInterface : public KLSingleton<AccountPictureInterface>,
                                public std::enable_shared_from_this<AccountPictureInterface>
{
public:
    // The domain of the errors of the picture upload.
    static constexpr const char* kPictureErrorDomain = "com.kolmarinth.accountPictureError";

    // The size limits of an upload, in points; a larger picture is squared
    // down to kMaxUploadSide and its JPEG must fit kMaxUploadBytes (what the
    // picture service accepts).
    static constexpr double kMinUploadSide = 120.0;
    static constexpr double kMaxUploadSide = 6000.0;
    static constexpr double kMaxSquaredSide = 2048.0;
    static constexpr std::size_t kMaxUploadBytes = 1048576;

    // Success, and the error when it failed.
    using UploadFinished =
        std::function<void(bool success, const std::optional<InterfaceError>& error)>;

    // Takes the main screen as the active one.
    AccountPictureInterface();
    ~AccountPictureInterface();
    AccountPictureInterface(const AccountPictureInterface&) = delete;
    AccountPictureInterface& operator=(const AccountPictureInterface&) = delete;

    // The cache's picture of the account (scaled to the screen, grey or
    // mirrored on request); empty for account 0, without a cache or while
    // the cache has none yet.
    klui::Image AccountPictureForAccountId(std::uint32_t accountId, const std::string& baseURL,
                                           bool grayed, bool mirrored,
                                           AccountPictureSize size) const;
    klui::Image AccountPictureForAccountId(std::uint32_t accountId, const std::string& baseURL,
                                           AccountPictureSize size) const;
    // The signed-in account's picture (the contact-list root's account and
    // picture address); writes its ID to `accountIdOut` when given. Empty
    // without a root.
    klui::Image AccountPictureForLoggedInAccount(AccountPictureSize size,
                                                 std::uint32_t* accountIdOut) const;
    // The picture of a contact item; writes its account ID when given. Empty
    // for an item that is no contact.
    klui::Image AccountPictureForBuddyItem(const std::shared_ptr<CBListItem>& item,
                                           AccountPictureSize size,
                                           std::uint32_t* accountIdOut) const;

    // Opens the signed-in account's disk cache (after a sign-in), closes it
    // (after a sign-out).
    void SetupForLoggedInAccount();
    void LogoutAccount();

    void SetActiveScreen(ScreenConfiguration::Screen screen);
    ScreenConfiguration::Screen GetActiveScreen() const;

    // Prepares and uploads the picture as the signed-in account's new one;
    // returns at once. Without a picture the callback runs at once, on the
    // calling thread, with error 1; otherwise it runs once, on the main
    // thread: with true on success, with false and the error otherwise. A
    // call without a callback still uploads.
    void UploadAccountPicture(const klui::Image& image, UploadFinished callback);

    // The picture as the JPEG to upload: square, at most kMaxSquaredSide
    // points, at most kMaxUploadBytes (codes 2, 3 and 5 otherwise, with the
    // error in `error` when given). Any thread.
    static std::optional<std::vector<std::uint8_t>> DataToUploadFromImage(
        const klui::Image& image, std::optional<InterfaceError>* error);

    // The cache the interface asks: the process-wide one
    // (AccountPictureCacheOSX::GetInstance) unless set (tests give one of
    // their own); an empty answer means there is none.
    using CacheSource = std::function<std::shared_ptr<AccountPictureCacheBase>()>;
    void SetCacheSource(CacheSource source);

    // None for success; else the error of that code with its texts.
    static std::optional<InterfaceError> ErrorWithPictureErrorCode(PictureErrorCode code);

private:
    using StoredCallback = std::shared_ptr<const UploadFinished>;

    // The picture queue's work of an upload.
    void UploadOnQueue(const klui::Image& image, const StoredCallback& callback);
    // Both on the picture queue, which serialises the list.
    StoredCallback AddUploadCallback(UploadFinished callback);
    void CallAndRemoveUploadCallback(const StoredCallback& callback,
                                     const std::optional<InterfaceError>& error);

    std::shared_ptr<AccountPictureCacheBase> GetCache() const;
    // The serial picture queue, with a thread of its own.
    klhelper::SerialWorkQueue& DispatchQueue();

    mutable std::mutex m_cacheSourceMutex;
    CacheSource m_cacheSource;
    std::mutex m_dispatchQueueMutex;
    std::unique_ptr<klhelper::SerialWorkQueue> m_dispatchQueue;
    std::vector<StoredCallback> m_callbacks;
};

}  // namespace klgui
