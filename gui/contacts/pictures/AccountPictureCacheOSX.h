#pragma once

#include <memory>
#include <string>

#include "gui/contacts/pictures/AccountPictureCacheBase.h"

namespace klgui
{

class ScreenConfiguration;

// The picture cache of this platform: the scale factor of the active screen
// of the screen configuration, images decoded from JPEG and PNG files,
// Lanczos scaling, grey pictures that keep their alpha, and a cache folder
// per account under the user's caches folder. Mirroring has no effect here
// and returns the picture itself.
//
// One instance per process: the first GetInstance creates it and runs its
// Init under the instance mutex, so that two first callers get the same,
// started cache; DestroyInstance (once, at shutdown) takes it out, runs its
// Shutdown outside the mutex and leaves the instance destroyed: later calls
// get nothing and create nothing. Holders of the instance keep it alive
// until they let go. Any thread; threads of the cache as its base says.
class AccountPictureCacheOSX : public AccountPictureCacheBase
{
public:
    AccountPictureCacheOSX(std::unique_ptr<PictureDownloader> downloader,
                           std::shared_ptr<PictureUploader> uploader,
                           std::shared_ptr<GuiTimerSource> timers,
                           std::shared_ptr<ScreenConfiguration> screens);
    ~AccountPictureCacheOSX() override;

    static std::shared_ptr<AccountPictureCacheOSX> GetInstance();
    static void DestroyInstance();
    // Takes the instance out and shuts it down as DestroyInstance does, but
    // leaves it to be made again by the next GetInstance: for a process
    // that runs one test after another, so that no test gets the cache (and
    // the downloader's proxy listener, bound to the settings of its time)
    // that an earlier one made, nor none because an earlier one destroyed it.
    static void ResetInstance();

    // 1.0 without a screen configuration or a screen.
    double GetScaleFactorX() override;
    double GetScaleFactorY() override;
    std::shared_ptr<PictureContainer> CreatePictureFromData(
        const std::shared_ptr<klhelper::ByteArrayTuple>& data, unsigned size,
        const std::string& mimeType) override;
    std::shared_ptr<PictureContainer> MirrorPicture(
        const std::shared_ptr<PictureContainer>& picture) override;
    std::shared_ptr<PictureContainer> ResizePicture(
        const std::shared_ptr<PictureContainer>& picture, unsigned width, unsigned height) override;
    std::shared_ptr<PictureContainer> GrayscalePicture(
        const std::shared_ptr<PictureContainer>& picture) override;
    // The user's caches folder / "AccountPictureCache" / the account ID.
    std::string GetCachePath(std::uint32_t accountID) override;
    std::shared_ptr<klhelper::ByteArrayTuple> GetPictureSourceData(
        const std::shared_ptr<PictureContainer>& picture) override;

private:
    const std::shared_ptr<ScreenConfiguration> m_screens;
    // Computed on first use (under the cache's mutex).
    std::string m_cacheBasePath;
};

}  // namespace klgui
