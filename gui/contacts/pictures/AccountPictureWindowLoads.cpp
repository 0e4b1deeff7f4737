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

using Shown = std::function<void(const AccountPictureLoaderContainer& container)>;

class ForwardingDelegate final : public AccountPictureLoaderDelegate
{
public:
    explicit ForwardingDelegate(Shown shown) : m_shown(std::move(shown)) {}

    void DidLoadAccountPictureWithContainer(const AccountPictureLoaderContainer& container) override
    {
        m_shown(container);
    }

private:
    const Shown m_shown;
};

// What a window holds while it shows the picture: the loader and its
// delegate, made on the main thread.
struct WindowLoad
{
    std::mutex mutex;
    std::shared_ptr<ForwardingDelegate> delegate;
    std::unique_ptr<AccountPictureLoader> loader;

    ~WindowLoad()
    {
        // The loader belongs to the main thread; a window let go elsewhere
        // hands it back there.
        std::unique_ptr<AccountPictureLoader> last = std::move(loader);
        if (last && !OnMainThread())
        {
            auto held = std::make_shared<std::unique_ptr<AccountPictureLoader>>(std::move(last));
            MainThreadPoster()([held] { held->reset(); });
        }
    }

    static bool OnMainThread()
    {
        const auto mainThread = GetMainThreadCall();
        return mainThread ? mainThread->IsMainThread()
                          : klplatform::MainLoop::Instance().IsLoopThread();
    }
};

std::shared_ptr<void> StartWindowLoad(unsigned accountId, const std::string& baseURL, int size,
                                      bool bordered, Shown shown)
{
    auto load = std::make_shared<WindowLoad>();
    const auto start = [accountId, baseURL, size, bordered, shown](WindowLoad& into)
    {
        auto delegate = std::make_shared<ForwardingDelegate>(shown);
        auto loader = std::make_unique<AccountPictureLoader>(delegate);
        {
            std::lock_guard<std::mutex> lock(into.mutex);
            into.delegate = delegate;
        }
        loader->LoadAccountPictureForAccountId(accountId, baseURL,
                                               static_cast<AccountPictureSize>(size), bordered);
        std::lock_guard<std::mutex> lock(into.mutex);
        into.loader = std::move(loader);
    };
    if (WindowLoad::OnMainThread())
    {
        start(*load);
    }
    else
    {
        const std::weak_ptr<WindowLoad> weak = load;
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
                                   picture.placeholder = container.IsPlaceholder();
                                   if (container.IsPlaceholder())
                                   {
                                       // The window draws the catalogue's placeholder by name.
                                       picture.name =
                                           AccountPicturePlaceholderName(container.GetSize());
                                   }
                                   else
                                   {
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
                                   MessageBoxContent::AccountPicture picture;
                                   picture.account = std::to_string(accountId);
                                   if (container.IsPlaceholder())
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
