/*
 * Supplies the macOS side of the account picture cache: the scale factor, resizing and greying,
 * the folder per account, and the one instance the process shares. That instance sits in a holder
 * guarded by a mutex, next to a flag that says whether it may still be made. GetInstance fills the
 * holder and starts the cache; both teardown functions empty the holder under the mutex and shut
 * the cache down after letting the mutex go. Pictures made here by resizing or greying carry the
 * source bytes of the picture they came from.
 */
#include "gui/contacts/pictures/AccountPictureCacheOSX.h"

#include <filesystem>
#include <mutex>
#include <utility>

#include "app/ui/Images.h"
#include "app/utilities/FileCategories.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/client/window/ScreenConfiguration.h"
#include "gui/contacts/pictures/AccountPictureCacheParts.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"

namespace klgui
{

namespace
{

// A static inside the function is built on the first call, and the language makes that
// thread-safe, so the mutex is ready however early a caller comes.
std::mutex& AccountPictureInstanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<AccountPictureCacheOSX>& AccountPictureInstanceHolder()
{
    static std::shared_ptr<AccountPictureCacheOSX> holder;
    return holder;
}

// Guarded by the instance mutex. The holder is empty both before the first use and after the
// destruction; this flag tells the two apart, so that a late GetInstance does not make a second
// cache.
bool g_accountPicturesDestroyed = false;

}  // namespace

AccountPictureCacheOSX::AccountPictureCacheOSX(std::unique_ptr<PictureDownloader> downloader,
                                               std::shared_ptr<PictureUploader> uploader,
                                               std::shared_ptr<GuiTimerSource> timers,
                                               std::shared_ptr<ScreenConfiguration> screens)
    : AccountPictureCacheBase(std::move(downloader), std::move(uploader), std::move(timers)),
      m_screens(std::move(screens))
{
}

AccountPictureCacheOSX::~AccountPictureCacheOSX() = default;

std::shared_ptr<AccountPictureCacheOSX> AccountPictureCacheOSX::GetInstance()
{
    std::lock_guard<std::mutex> lock(AccountPictureInstanceMutex());
    if (!AccountPictureInstanceHolder() && !g_accountPicturesDestroyed)
    {
        AccountPictureInstanceHolder() = std::make_shared<AccountPictureCacheOSX>(
            MakeAccountPictureDownloader(), MakeAccountPictureUploader(),
            GuiTimerSource::IOService(), ScreenConfiguration::GetInstance());
        // The instance mutex is still held and is not recursive, so nothing that Init runs on this
        // thread may call GetInstance.
        AccountPictureInstanceHolder()->Init();
    }
    // Empty once DestroyInstance has run, so callers have to check the result.
    return AccountPictureInstanceHolder();
}

void AccountPictureCacheOSX::DestroyInstance()
{
    // Declared outside the locked block so that the reference outlives the lock: the shutdown, and
    // perhaps the last release, then run with the mutex free, and code they reach can call
    // GetInstance without a deadlock.
    std::shared_ptr<AccountPictureCacheOSX> destroyed;
    {
        std::lock_guard<std::mutex> lock(AccountPictureInstanceMutex());
        g_accountPicturesDestroyed = true;
        // The move leaves the holder empty, so a second call finds nothing and skips the shutdown.
        destroyed = std::move(AccountPictureInstanceHolder());
    }
    if (destroyed)
    {
        destroyed->Shutdown();
    }
}

void AccountPictureCacheOSX::ResetInstance()
{
    std::shared_ptr<AccountPictureCacheOSX> destroyed;
    {
        std::lock_guard<std::mutex> lock(AccountPictureInstanceMutex());
        g_accountPicturesDestroyed = false;
        destroyed = std::move(AccountPictureInstanceHolder());
    }
    if (destroyed)
    {
        destroyed->Shutdown();
    }
}

double AccountPictureCacheOSX::GetScaleFactorX()
{
    if (!m_screens)
    {
        return 1.0;
    }
    return ScreenConfiguration::BackingScaleFactor(m_screens->GetActiveScreen());
}

double AccountPictureCacheOSX::GetScaleFactorY()
{
    return GetScaleFactorX();
}

std::shared_ptr<PictureContainer> AccountPictureCacheOSX::CreatePictureFromData(
    const std::shared_ptr<klhelper::ByteArrayTuple>& data, unsigned size, const std::string&)
{
    // The decoder tells the kind by the bytes themselves.
    return CreatePictureContainer(data, size);
}

std::shared_ptr<PictureContainer> AccountPictureCacheOSX::MirrorPicture(
    const std::shared_ptr<PictureContainer>& picture)
{
    return picture;
}

std::shared_ptr<PictureContainer> AccountPictureCacheOSX::ResizePicture(
    const std::shared_ptr<PictureContainer>& picture, unsigned width, unsigned height)
{
    if (!picture)
    {
        return nullptr;
    }
    const klui::Image image = picture->GetImage();
    if (!image.GetPixels())
    {
        return nullptr;
    }
    const klui::ImageSize size = image.GetSize();
    // The casts drop fractions: an image 64.5 points wide counts as 64 and is returned as it is
    // when 64 is asked for.
    if (static_cast<unsigned>(size.width) == width && static_cast<unsigned>(size.height) == height)
    {
        return picture;
    }
    // The bytes stay those of the unscaled picture, so GetPictureSourceData on the result still
    // gives the original data.
    return std::make_shared<PictureContainer>(
        picture->GetPictureData(),
        klui::ImageResizedToSize(image, {static_cast<double>(width), static_cast<double>(height)},
                                 {}, 1));
}

std::shared_ptr<PictureContainer> AccountPictureCacheOSX::GrayscalePicture(
    const std::shared_ptr<PictureContainer>& picture)
{
    if (!picture)
    {
        return nullptr;
    }
    return std::make_shared<PictureContainer>(
        picture->GetPictureData(), klui::GrayscaleImage(picture->GetImage(), 1, 1, 0, 1));
}

std::string AccountPictureCacheOSX::GetCachePath(std::uint32_t accountID)
{
    // Only a base path that was found is remembered. Without a caches folder the member stays
    // empty and the next call looks again.
    if (m_cacheBasePath.empty())
    {
        const std::string caches = CachesPath();
        if (caches.empty())
        {
            // No home: no disk cache rather than one in the working folder.
            return {};
        }
        m_cacheBasePath = (std::filesystem::path(caches) / "AccountPictureCache").string();
        klhelper::Log(klhelper::LogFormat(L"AccountPictureCacheOSX::GetCachePath: Using base "
                                          L"path: %1%") %
                          klhelper::Utf8ToWString(m_cacheBasePath),
                      klhelper::LogLevelVerbose);
    }
    // Account 42 gets the folder "AccountPictureCache/42" under the caches folder.
    return (std::filesystem::path(m_cacheBasePath) / std::to_string(accountID)).string();
}

std::shared_ptr<klhelper::ByteArrayTuple> AccountPictureCacheOSX::GetPictureSourceData(
    const std::shared_ptr<PictureContainer>& picture)
{
    return picture ? picture->GetPictureData() : nullptr;
}

}  // namespace klgui
