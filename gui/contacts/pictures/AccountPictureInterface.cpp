/*
 * Answers picture queries by turning an account number, the signed-in account or a contact item
 * into an account ID and base address and asking the cache, and carries an upload across threads.
 * The upload goes from the caller to the serial picture queue, where the callback is stored and
 * the JPEG made, then to the cache, whose result is posted back to that queue and from there to
 * the main thread. The stored callbacks have no lock because they are touched on that queue alone;
 * the cache source and the queue pointer have a mutex each.
 */
#include "gui/contacts/pictures/AccountPictureInterface.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "core/io/SerialWorkQueue.h"
#include "gui/contacts/pictures/AccountPictureCacheOSX.h"
#include "gui/contacts/tree/BListContact.h"
#include "gui/contacts/tree/BuddyTypes.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "platform/application/desktop/Displays.h"

namespace klgui
{
namespace
{

// The bytes are copied because the vector belongs to UploadOnQueue and is gone when that returns,
// while the upload may still be running.
klhelper::ByteArrayTuple JpegByteArrayTuple(const std::vector<std::uint8_t>& bytes)
{
    // The default deleter of this shared_ptr would be plain delete; memory from new[] needs the
    // array form.
    std::shared_ptr<std::uint8_t> copy(new std::uint8_t[bytes.size()],
                                       std::default_delete<std::uint8_t[]>());
    // An empty vector may give a null data pointer, which memcpy must not get even for zero bytes.
    if (!bytes.empty())
    {
        std::memcpy(copy.get(), bytes.data(), bytes.size());
    }
    return klhelper::ByteArrayTuple(static_cast<std::uint32_t>(bytes.size()), std::move(copy));
}

// The process's main screen, as the desktop describes it; none without one.
ScreenConfiguration::Screen MainScreenOfDesktop()
{
    for (const auto& display : klplatform::GetOnlineDisplayDescriptions())
    {
        if (display.isMain)
        {
            return std::make_shared<const klplatform::DisplayDescription>(display);
        }
    }
    return nullptr;
}

}  // namespace

AccountPictureInterface::AccountPictureInterface()
{
    // The active screen is kept in ScreenConfiguration, not here, so making the interface replaces
    // whatever screen was set there before.
    SetActiveScreen(MainScreenOfDesktop());
}

AccountPictureInterface::~AccountPictureInterface() = default;

void AccountPictureInterface::SetCacheSource(CacheSource source)
{
    std::lock_guard<std::mutex> lock(m_cacheSourceMutex);
    m_cacheSource = std::move(source);
}

// The source is copied under the lock and called outside it, so a source may take long or call
// SetCacheSource itself without a deadlock.
std::shared_ptr<AccountPictureCacheBase> AccountPictureInterface::GetCache() const
{
    CacheSource source;
    {
        std::lock_guard<std::mutex> lock(m_cacheSourceMutex);
        source = m_cacheSource;
    }
    // A source that is set has the last word: when it answers null, there is no fallback to the
    // process-wide cache.
    if (source)
    {
        return source();
    }
    return AccountPictureCacheOSX::GetInstance();
}

klui::Image AccountPictureInterface::AccountPictureForAccountId(std::uint32_t accountId,
                                                                const std::string& baseURL,
                                                                bool grayed, bool mirrored,
                                                                AccountPictureSize size) const
{
    if (accountId == 0)
    {
        return {};
    }
    const auto cache = GetCache();
    if (!cache)
    {
        return {};
    }
    // The scaling flag is part of each query and the others are added to it: mirrored without
    // grayed gives PictureFlagScaleToScreen | PictureFlagMirrored.
    unsigned flags = PictureFlagScaleToScreen;
    if (mirrored)
    {
        flags |= PictureFlagMirrored;
    }
    if (grayed)
    {
        flags |= PictureFlagGrayed;
    }
    const auto picture = cache->GetPicture(accountId, baseURL, size, flags);
    return picture ? picture->GetImage() : klui::Image();
}

klui::Image AccountPictureInterface::AccountPictureForAccountId(std::uint32_t accountId,
                                                                const std::string& baseURL,
                                                                AccountPictureSize size) const
{
    return AccountPictureForAccountId(accountId, baseURL, false, false, size);
}

klui::Image AccountPictureInterface::AccountPictureForLoggedInAccount(
    AccountPictureSize size, std::uint32_t* accountIdOut) const
{
    const auto root = CBListRoot::GetInstance();
    if (!root)
    {
        return {};
    }
    const std::uint32_t accountId = root->GetAccountID();
    // Written before the picture is asked for, so the caller learns the account even when the
    // image comes back empty. Without a root the value is left untouched.
    if (accountIdOut != nullptr)
    {
        *accountIdOut = accountId;
    }
    return AccountPictureForAccountId(accountId, root->GetPictureBaseURL(), size);
}

klui::Image AccountPictureInterface::AccountPictureForBuddyItem(
    const std::shared_ptr<CBListItem>& item, AccountPictureSize size,
    std::uint32_t* accountIdOut) const
{
    // The cast gives null for a null item as well as for another kind of item; both end in an
    // empty image with accountIdOut untouched.
    const auto contact = std::dynamic_pointer_cast<BListContact>(item);
    if (!contact)
    {
        return {};
    }
    const std::uint32_t accountId = contact->GetAccountID();
    if (accountIdOut != nullptr)
    {
        *accountIdOut = accountId;
    }
    return AccountPictureForAccountId(accountId, contact->GetPictureBaseURL(), size);
}

void AccountPictureInterface::SetupForLoggedInAccount()
{
    const auto root = CBListRoot::GetInstance();
    const auto cache = GetCache();
    if (root && cache)
    {
        cache->SetLoggedInAccount(root->GetAccountID());
    }
}

void AccountPictureInterface::LogoutAccount()
{
    if (const auto cache = GetCache())
    {
        // Account 0 stands for nobody signed in. Unlike the setup, this needs no contact-list
        // root.
        cache->SetLoggedInAccount(0);
    }
}

void AccountPictureInterface::SetActiveScreen(ScreenConfiguration::Screen screen)
{
    ScreenConfiguration::GetInstance()->SetActiveScreen(std::move(screen));
}

ScreenConfiguration::Screen AccountPictureInterface::GetActiveScreen() const
{
    return ScreenConfiguration::GetInstance()->GetActiveScreen();
}

void AccountPictureInterface::UploadAccountPicture(const klui::Image& image,
                                                   UploadFinished callback)
{
    // Answered before the queue is asked for, so a call without pixels starts no thread.
    if (image.GetPixels() == nullptr)
    {
        if (callback)
        {
            callback(false, ErrorWithPictureErrorCode(PictureErrorCode::NoImage));
        }
        return;
    }
    // The queued work holds the interface, which must therefore already be owned by a shared_ptr.
    const auto self = shared_from_this();
    // Copied into the queue's work: the caller's image may change later.
    DispatchQueue().Post(
        [self, image, callback = std::move(callback)]() mutable
        { self->UploadOnQueue(image, self->AddUploadCallback(std::move(callback))); });
}

void AccountPictureInterface::UploadOnQueue(const klui::Image& image,
                                            const StoredCallback& callback)
{
    std::optional<InterfaceError> error;
    const auto jpeg = DataToUploadFromImage(image, &error);
    if (!jpeg)
    {
        // The callback's success flag is derived from the absence of an error, so the conversion's
        // error has to be handed on here.
        CallAndRemoveUploadCallback(callback, error);
        return;
    }
    const auto root = CBListRoot::GetInstance();
    const auto cache = GetCache();
    if (!root || !cache)
    {
        CallAndRemoveUploadCallback(callback, ErrorWithPictureErrorCode(PictureErrorCode::Failure));
        return;
    }
    // The upload holds the interface, so that its callback is told in any
    // case.
    const auto self = shared_from_this();
    // PictureErrorCode::Success turns into an empty optional on the way back, which the callback
    // sees as true; another code arrives as false with its error.
    cache->UploadPicture(
        root->GetAccountProperties(), JpegByteArrayTuple(*jpeg), "image/jpeg",
        [self, callback](PictureErrorCode result)
        {
            // The list of callbacks belongs to the picture queue.
            self->DispatchQueue().Post(
                [self, callback, result] {
                    self->CallAndRemoveUploadCallback(callback, ErrorWithPictureErrorCode(result));
                });
        },
        true);
}

klhelper::SerialWorkQueue& AccountPictureInterface::DispatchQueue()
{
    // Made with the first upload: most processes never start its thread.
    std::lock_guard<std::mutex> lock(m_dispatchQueueMutex);
    // Checked under the lock, so two first uploads at once share one queue. The returned reference
    // outlasts the lock because the queue is not replaced while the interface lives.
    if (!m_dispatchQueue)
    {
        m_dispatchQueue = std::make_unique<klhelper::SerialWorkQueue>(L"AccountPictureQueue");
    }
    return *m_dispatchQueue;
}

// The returned pointer is also the identity by which the entry is removed later, as std::function
// objects cannot be compared with each other. An empty callback gives null and takes no place in
// the list.
AccountPictureInterface::StoredCallback AccountPictureInterface::AddUploadCallback(
    UploadFinished callback)
{
    if (!callback)
    {
        return nullptr;
    }
    auto stored = std::make_shared<const UploadFinished>(std::move(callback));
    m_callbacks.push_back(stored);
    return stored;
}

void AccountPictureInterface::CallAndRemoveUploadCallback(
    const StoredCallback& callback, const std::optional<InterfaceError>& error)
{
    if (!callback)
    {
        return;
    }
    // The posted call holds its own reference to the callback, so erasing the entry below does not
    // destroy it before the main thread runs it.
    MainThreadPoster()([callback, error] { (*callback)(!error.has_value(), error); });
    m_callbacks.erase(std::remove(m_callbacks.begin(), m_callbacks.end(), callback),
                      m_callbacks.end());
}

}  // namespace klgui
