#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/Images.h"
#include "gui/contacts/pictures/AccountPictureTypes.h"

namespace klgui
{
class CBListItem;

// One delivery of a loader: the picture (empty when there is none), its
// size in points (16, 64, 128 or 256), whether it has the picture border
// and whether it is the placeholder. Setting the placeholder mark replaces
// the picture by the placeholder of the size; setting the border on a
// picture adds the border of the size to it. Plain value.
class AccountPictureLoaderContainer
{
public:
    AccountPictureLoaderContainer(klui::Image image, int size, bool bordered = false);

    const klui::Image& GetImage() const { return m_image; }
    int GetSize() const { return m_size; }
    bool IsBordered() const { return m_bordered; }
    bool IsPlaceholder() const { return m_placeholder; }

    void SetBordered(bool bordered);
    void SetPlaceholder(bool placeholder);
    // The placeholder of the container's size, bordered when it is.
    klui::Image PlaceholderImage() const;

private:
    klui::Image m_image;
    int m_size = 0;
    bool m_bordered = false;
    bool m_placeholder = false;
};

// Told of each picture a loader delivers. Main thread.
class AccountPictureLoaderDelegate
{
public:
    virtual void DidLoadAccountPictureWithContainer(
        const AccountPictureLoaderContainer& container) = 0;

protected:
    ~AccountPictureLoaderDelegate() = default;
};

// Shows an account's picture in a view that asks once and is told again:
// each load hands the delegate a container at once (the placeholder while
// the cache has no picture yet) and again, with the picture, whenever the
// picture event names the loader's account. Events of other accounts are
// ignored; events that arrive on other threads are moved to the main thread
// before the delegate hears of them.
//
// Threads: main thread. The delegate is not owned (a weak reference: its
// owner usually owns the loader too). The loader stops listening when it is
// destroyed; a refresh already queued for the main thread then does
// nothing. The delegate may destroy the loader while it is told.
class AccountPictureLoader
{
public:
    using LoadBlock = std::function<AccountPictureLoaderContainer()>;

    explicit AccountPictureLoader(std::weak_ptr<AccountPictureLoaderDelegate> delegate);
    ~AccountPictureLoader();
    AccountPictureLoader(const AccountPictureLoader&) = delete;
    AccountPictureLoader& operator=(const AccountPictureLoader&) = delete;

    static std::unique_ptr<AccountPictureLoader> PictureLoaderWithDelegate(
        std::weak_ptr<AccountPictureLoaderDelegate> delegate);

    // The signed-in account's picture; the account is the one the query
    // reports (each time it runs).
    void LoadAccountPictureForLoggedInAccount(AccountPictureSize size, bool bordered);
    // A contact's picture (the item is kept for the refreshes).
    void LoadAccountPictureForBuddyItem(const std::shared_ptr<CBListItem>& item,
                                        AccountPictureSize size, bool bordered);
    void LoadAccountPictureForAccountId(std::uint32_t accountId, const std::string& baseURL,
                                        AccountPictureSize size, bool bordered);
    // One container per size, in this order.
    void LoadAccountPictureForAccountId(std::uint32_t accountId, const std::string& baseURL,
                                        const std::vector<AccountPictureSize>& sizes,
                                        bool bordered);
    // Keeps the blocks and delivers what each gives, in order; a container
    // without a picture goes out as the placeholder.
    void AccountPictureWithLoadBlocks(std::vector<LoadBlock> loadBlocks);

    // The account whose picture event refreshes the loader; 0 for none.
    std::uint32_t GetAccountId() const;

    // The picture event of that account, from any thread.
    void AccountPictureChanged(std::uint32_t accountId);

private:
    struct Core;
    std::shared_ptr<Core> m_core;
};

}  // namespace klgui
