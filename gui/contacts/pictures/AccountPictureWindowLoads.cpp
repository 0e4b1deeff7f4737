/*
 * Turns the deliveries of account picture loaders into the picture types of notification windows
 * and message boxes. Both factory functions hand out a lambda that starts a load through
 * StartWindowLoad and converts what arrives, either to pixels or to a placeholder's name. The
 * handle returned to the window owns the loader and its delegate, so the window keeps it for as
 * long as it wants pictures. Loaders are created and released on the main thread, whichever thread
 * asks or lets go; from elsewhere the work is posted there.
 */
#include "gui/contacts/pictures/AccountPictureWindowLoads.h"

#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "gui/contacts/pictures/AccountPictureImages.h"
#include "gui/contacts/pictures/AccountPictureLoader.h"
#include "platform/application/loop/MainLoop.h"

namespace klgui
{
namespace
{

using WindowPictureShown = std::function<void(const AccountPictureLoaderContainer& container)>;

// Passes the loader's delegate call on to a function, so that StartWindowLoad can serve windows
// with different picture types.
class WindowPictureDelegate final : public AccountPictureLoaderDelegate
{
public:
    explicit WindowPictureDelegate(WindowPictureShown shown) : m_shown(std::move(shown)) {}

    void DidLoadAccountPictureWithContainer(const AccountPictureLoaderContainer& container) override
    {
        m_shown(container);
    }

private:
    const WindowPictureShown m_shown;
};

// What a window holds while it shows the picture: the loader and its
// delegate, made on the main thread.
struct WindowPictureLoad
{
    // Guards the two pointers while a start stores them. The destructor takes no lock, since it
    // runs only when no owner is left.
    std::mutex mutex;
    std::shared_ptr<WindowPictureDelegate> delegate;
    std::unique_ptr<AccountPictureLoader> loader;

    ~WindowPictureLoad()
    {
        // The loader belongs to the main thread; a window let go elsewhere
        // hands it back there.
        std::unique_ptr<AccountPictureLoader> last = std::move(loader);
        if (last && !OnMainThreadNow())
        {
            // The posted call resets the inner pointer, so the loader ends there even if a copy of
            // the lambda lives on. The shared pointer around it keeps the lambda copyable, which a
            // captured unique_ptr would not.
            auto held = std::make_shared<std::unique_ptr<AccountPictureLoader>>(std::move(last));
            MainThreadPoster()([held] { held->reset(); });
        }
    }

    static bool OnMainThreadNow()
    {
        // An installed main thread call decides; without one the platform's loop is asked.
        const auto mainThread = GetMainThreadCall();
        return mainThread ? mainThread->IsMainThread()
                          : klplatform::MainLoop::Instance().IsLoopThread();
    }
};

// A refresh that still finds no picture (the event of a sign-in, say) comes
// without the placeholder mark; a window shows the placeholder then too,
// never an empty frame.
bool WindowShowsPlaceholder(const AccountPictureLoaderContainer& container)
{
    return container.IsPlaceholder() || container.GetImage().GetPixels() == nullptr;
}

std::shared_ptr<void> StartWindowLoad(unsigned accountId, const std::string& baseURL, int size,
                                      bool bordered, WindowPictureShown shown)
{
    auto load = std::make_shared<WindowPictureLoad>();
    // Captures copies, the address included, because a posted start can run after the caller's
    // arguments have gone.
    const auto start = [accountId, baseURL, size, bordered, shown](WindowPictureLoad& into)
    {
        auto delegate = std::make_shared<WindowPictureDelegate>(shown);
        auto loader = std::make_unique<AccountPictureLoader>(delegate);
        {
            // The lock covers just the store, so the load call below, and anything it delivers at
            // once, runs without it.
            std::lock_guard<std::mutex> lock(into.mutex);
            into.delegate = delegate;
        }
        // The enumeration has a fixed underlying type, so a size between its names, such as 48,
        // passes through as that number.
        loader->LoadAccountPictureForAccountId(accountId, baseURL,
                                               static_cast<AccountPictureSize>(size), bordered);
        std::lock_guard<std::mutex> lock(into.mutex);
        into.loader = std::move(loader);
    };
    if (WindowPictureLoad::OnMainThreadNow())
    {
        start(*load);
    }
    else
    {
        // Weak, so that the queued call does not keep a load its window has dropped: lock then
        // gives null and nothing is loaded. While start runs, held owns the load too; if the
        // window lets go meanwhile, the load ends with held, on the main thread.
        const std::weak_ptr<WindowPictureLoad> weak = load;
        MainThreadPoster()(
            [weak, start]
            {
                if (const auto held = weak.lock())
                {
                    start(*held);
                }
            });
    }
    return load;
}

}  // namespace

std::shared_ptr<const klplatform::PicturePixels> PicturePixelsOfImage(const klui::Image& image)
{
    if (image.GetPixels() == nullptr)
    {
        return nullptr;
    }
    auto pixels = std::make_shared<klplatform::PicturePixels>();
    pixels->width = static_cast<int>(image.PixelWidth());
    pixels->height = static_cast<int>(image.PixelHeight());
    // Widened before multiplying, so the product is not computed in int. The loops append row by
    // row: in an image 64 wide, the pixel at x 3, y 2 lands at index 2 * 64 + 3 = 131.
    pixels->argb.reserve(static_cast<std::size_t>(pixels->width) *
                         static_cast<std::size_t>(pixels->height));
    for (std::uint32_t y = 0; y < image.PixelHeight(); ++y)
    {
        for (std::uint32_t x = 0; x < image.PixelWidth(); ++x)
        {
            pixels->argb.push_back(image.PixelAt(x, y));
        }
    }
    return pixels;
}

NotificationWindowEnvironment::PictureLoader MakeNotificationPictureLoader()
{
    return [](unsigned accountId, const std::string& baseURL, int size, bool bordered,
              NotificationWindowEnvironment::PictureDone done) -> std::shared_ptr<void>
    {
        return StartWindowLoad(accountId, baseURL, size, bordered,
                               [done](const AccountPictureLoaderContainer& container)
                               {
                                   NotificationImage picture;
                                   picture.size = container.GetSize();
                                   picture.bordered = container.IsBordered();
                                   picture.placeholder = WindowShowsPlaceholder(container);
                                   if (picture.placeholder)
                                   {
                                       // The window draws the catalogue's placeholder by name.
                                       picture.name =
                                           AccountPicturePlaceholderName(container.GetSize());
                                   }
                                   else
                                   {
                                       // WindowShowsPlaceholder has already sent an image without
                                       // pixels to the other branch, so there are pixels to copy
                                       // here.
                                       picture.pixels = PicturePixelsOfImage(container.GetImage());
                                   }
                                   done(picture);
                               });
    };
}

MessageBoxContent::PictureLoad MakeMessageBoxPictureLoad()
{
    return [](unsigned accountId, const std::string& baseURL, int size, bool bordered,
              std::function<void(const MessageBoxContent::AccountPicture&)> shown)
               -> std::shared_ptr<void>
    {
        return StartWindowLoad(accountId, baseURL, size, bordered,
                               [accountId, shown](const AccountPictureLoaderContainer& container)
                               {
                                   // Filled with either a placeholder name or pixels, not both.
                                   // The account goes along as decimal text, 42 as "42".
                                   MessageBoxContent::AccountPicture picture;
                                   picture.account = std::to_string(accountId);
                                   if (WindowShowsPlaceholder(container))
                                   {
                                       picture.placeholder =
                                           AccountPicturePlaceholderName(container.GetSize());
                                   }
                                   else
                                   {
                                       picture.pixels = PicturePixelsOfImage(container.GetImage());
                                   }
                                   shown(picture);
                               });
    };
}

}  // namespace klgui
