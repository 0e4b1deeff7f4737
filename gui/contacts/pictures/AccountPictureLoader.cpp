/*
 * Keeps a list of load blocks, runs it when a load is requested and runs it again when the picture
 * event names the loader's account. A block asks AccountPictureInterface for an image and wraps it
 * in a container, which Core hands to the delegate. Core is shared so that the event handler and
 * queued refreshes can hold it weakly and find nothing once it is gone. The event connection
 * doubles as the sign that the loader still exists: the destructor disconnects it, and delivery
 * stops when it is not connected.
 */
#include "gui/contacts/pictures/AccountPictureLoader.h"

#include <boost/signals2/connection.hpp>

#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "gui/contacts/pictures/AccountPictureImages.h"
#include "gui/contacts/pictures/AccountPictureInterface.h"
#include "platform/application/loop/MainLoop.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"

namespace klgui
{

AccountPictureLoaderContainer::AccountPictureLoaderContainer(klui::Image image, int size,
                                                             bool bordered)
    : m_image(std::move(image)), m_size(size)
{
    // The border is added last, to the picture of the size.
    SetBordered(bordered);
}

// The flag is kept even when there are no pixels to draw on, because PlaceholderImage reads it if
// the container becomes a placeholder later.
void AccountPictureLoaderContainer::SetBordered(bool bordered)
{
    m_bordered = bordered;
    if (m_bordered && m_image.GetPixels() != nullptr)
    {
        m_image = ImageByAddingAccountPictureBorderForSize(m_image, m_size);
    }
}

void AccountPictureLoaderContainer::SetPlaceholder(bool placeholder)
{
    m_placeholder = placeholder;
    if (m_placeholder)
    {
        // This image already includes the border when m_bordered is set, so SetBordered is not run
        // on it again.
        m_image = PlaceholderImage();
    }
}

klui::Image AccountPictureLoaderContainer::PlaceholderImage() const
{
    // The scale is read at the time of drawing: on a screen with factor 2, a 64 point placeholder
    // is 128 pixels wide.
    const double scale = ScreenConfiguration::BackingScaleFactor(
        ScreenConfiguration::GetInstance()->GetActiveScreen());
    return m_bordered ? BorderedAccountPicturePlaceholderForSize(m_size, scale)
                      : AccountPicturePlaceholderForSize(m_size, scale);
}

namespace
{

// Asks the installed main-thread dispatcher if there is one, otherwise the main loop.
bool LoaderOnMainThread()
{
    const auto mainThread = GetMainThreadCall();
    return mainThread ? mainThread->IsMainThread()
                      : klplatform::MainLoop::Instance().IsLoopThread();
}

}  // namespace

// The loader's state, shared with the picture event's handler and the load
// blocks through weak references. Main thread, except the event handler.
struct AccountPictureLoader::Core : std::enable_shared_from_this<Core>
{
    std::weak_ptr<AccountPictureLoaderDelegate> delegate;
    // Stays 0 until a load sets it. For the signed-in account and for contacts the load blocks
    // write it, since the ID is known only after the query.
    std::uint32_t accountId = 0;
    std::vector<LoadBlock> loadBlocks;
    // Disconnects by itself when Core is destroyed, but is also cut early by the loader's
    // destructor and tested during delivery.
    boost::signals2::scoped_connection pictureChanged;

    // With markPlaceholders an empty image is replaced by the placeholder; without it the empty
    // container goes out as it is.
    void Deliver(bool markPlaceholders)
    {
        // The delegate may replace the blocks or destroy the loader while it
        // is told: run a copy, and stop once the loader is gone.
        const auto keepAlive = shared_from_this();
        const std::vector<LoadBlock> blocks = loadBlocks;
        for (const auto& block : blocks)
        {
            // The block may write accountId, so GetAccountId is up to date by the time the
            // delegate is told.
            AccountPictureLoaderContainer container = block();
            if (markPlaceholders && container.GetImage().GetPixels() == nullptr)
            {
                container.SetPlaceholder(true);
            }
            // Locked anew in each round, as the previous delivery may have released the delegate;
            // the strong reference then keeps it alive during the call.
            const auto listener = delegate.lock();
            if (!listener || !pictureChanged.connected())
            {
                return;
            }
            listener->DidLoadAccountPictureWithContainer(container);
        }
    }

    void PictureChanged(std::uint32_t changedAccount)
    {
        if (!LoaderOnMainThread())
        {
            // A weak reference, so that a refresh waiting in the main thread's queue does not
            // prolong Core's life.
            const std::weak_ptr<Core> weak = weak_from_this();
            MainThreadPoster()(
                [weak, changedAccount]
                {
                    if (const auto core = weak.lock())
                    {
                        // Runs the same method again, now past the thread test. The account is
                        // thus compared with the one loaded at that moment, not at the time of the
                        // event.
                        core->PictureChanged(changedAccount);
                    }
                });
            return;
        }
        // These members belong to the main thread, which is why they are read only after the
        // thread test above.
        if (changedAccount != accountId || loadBlocks.empty() || delegate.expired() ||
            !pictureChanged.connected())
        {
            return;
        }
        Deliver(false);
    }
};

AccountPictureLoader::AccountPictureLoader(std::weak_ptr<AccountPictureLoaderDelegate> delegate)
    : m_core(std::make_shared<Core>())
{
    // Set before connecting, because the handler can be called as soon as the connection exists.
    m_core->delegate = std::move(delegate);
    // The event hub holds the handler; a strong reference in it would keep Core alive for as long
    // as it is connected.
    const std::weak_ptr<Core> weak = m_core;
    m_core->pictureChanged = klshared::CEventHub::GetInstance()->ConnectEvent(
        klshared::EVENT_ACCOUNT_PICTURE_CHANGED,
        [weak](klshared::eEventType, const std::shared_ptr<klshared::CEventProperties>& properties)
        {
            const auto core = weak.lock();
            // An event without an account ID cannot be matched to the loader and is dropped.
            if (core && properties && properties->HasValue(klshared::PROPERTY_ACCOUNT_ID))
            {
                core->PictureChanged(properties->GetUInt(klshared::PROPERTY_ACCOUNT_ID));
            }
        });
}

AccountPictureLoader::~AccountPictureLoader()
{
    // A refresh still running on the main thread (this loader's delegate
    // destroying it) stops at its next delivery.
    m_core->pictureChanged.disconnect();
}

std::unique_ptr<AccountPictureLoader> AccountPictureLoader::PictureLoaderWithDelegate(
    std::weak_ptr<AccountPictureLoaderDelegate> delegate)
{
    return std::make_unique<AccountPictureLoader>(std::move(delegate));
}

void AccountPictureLoader::LoadAccountPictureForLoggedInAccount(AccountPictureSize size,
                                                                bool bordered)
{
    // Core stores the block, so a strong reference back to Core would form a cycle and neither
    // would be released.
    const std::weak_ptr<Core> weak = m_core;
    AccountPictureWithLoadBlocks(
        {[weak, size, bordered]
         {
             std::uint32_t accountId = 0;
             klui::Image image =
                 AccountPictureInterface::SharedInstance()->AccountPictureForLoggedInAccount(
                     size, &accountId);
             if (const auto core = weak.lock())
             {
                 // Written on each run. Without a contact-list root the query leaves the local
                 // value at 0, and that is what is stored.
                 core->accountId = accountId;
             }
             return AccountPictureLoaderContainer(std::move(image), static_cast<int>(size),
                                                  bordered);
         }});
}

void AccountPictureLoader::LoadAccountPictureForBuddyItem(const std::shared_ptr<CBListItem>& item,
                                                          AccountPictureSize size, bool bordered)
{
    const std::weak_ptr<Core> weak = m_core;
    // The block owns the item, so the contact lives until another load replaces the blocks or Core
    // goes away.
    AccountPictureWithLoadBlocks(
        {[weak, item, size, bordered]
         {
             std::uint32_t accountId = 0;
             klui::Image image =
                 AccountPictureInterface::SharedInstance()->AccountPictureForBuddyItem(item, size,
                                                                                       &accountId);
             if (const auto core = weak.lock())
             {
                 core->accountId = accountId;
             }
             return AccountPictureLoaderContainer(std::move(image), static_cast<int>(size),
                                                  bordered);
         }});
}

void AccountPictureLoader::LoadAccountPictureForAccountId(std::uint32_t accountId,
                                                          const std::string& baseURL,
                                                          AccountPictureSize size, bool bordered)
{
    // Naming the vector type picks the overload for several sizes, here with a list of one.
    LoadAccountPictureForAccountId(accountId, baseURL, std::vector<AccountPictureSize>{size},
                                   bordered);
}

void AccountPictureLoader::LoadAccountPictureForAccountId(
    std::uint32_t accountId, const std::string& baseURL,
    const std::vector<AccountPictureSize>& sizes, bool bordered)
{
    // The ID is known beforehand, so it is set before delivery and these blocks need no reference
    // to Core.
    m_core->accountId = accountId;
    std::vector<LoadBlock> blocks;
    // Sizes 16 and 64 give two blocks, and a refresh delivers both again in that order. An empty
    // list delivers nothing and leaves later events without effect.
    for (const AccountPictureSize size : sizes)
    {
        blocks.push_back(
            [accountId, baseURL, size, bordered]
            {
                return AccountPictureLoaderContainer(
                    AccountPictureInterface::SharedInstance()->AccountPictureForAccountId(
                        accountId, baseURL, size),
                    static_cast<int>(size), bordered);
            });
    }
    AccountPictureWithLoadBlocks(std::move(blocks));
}

void AccountPictureLoader::AccountPictureWithLoadBlocks(std::vector<LoadBlock> loadBlocks)
{
    // Stored before delivery, replacing the blocks of an earlier load, so that later events
    // refresh just the latest one.
    m_core->loadBlocks = std::move(loadBlocks);
    m_core->Deliver(true);
}

std::uint32_t AccountPictureLoader::GetAccountId() const
{
    return m_core->accountId;
}

void AccountPictureLoader::AccountPictureChanged(std::uint32_t accountId)
{
    // Takes the same path as an event from the hub, with the move to the main thread and the
    // account check.
    m_core->PictureChanged(accountId);
}

}  // namespace klgui
