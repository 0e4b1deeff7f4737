#include "gui/contacts/AccountPictureCacheOSX.h"

#include <mutex>

namespace klgui
{

namespace
{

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

bool g_accountPicturesReleased = false;

}  // namespace

std::shared_ptr<AccountPictureCacheOSX> AccountPictureCacheOSX::GetInstance()
{
    std::lock_guard<std::mutex> lock(AccountPictureInstanceMutex());
    if (!AccountPictureInstanceHolder() && !g_accountPicturesReleased)
    {
        AccountPictureInstanceHolder() = std::make_shared<AccountPictureCacheOSX>();
        AccountPictureInstanceHolder()->StartUp();
    }
    return AccountPictureInstanceHolder();
}

void AccountPictureCacheOSX::ReleaseInstance()
{
    std::shared_ptr<AccountPictureCacheOSX> released;
    {
        std::lock_guard<std::mutex> lock(AccountPictureInstanceMutex());
        g_accountPicturesReleased = true;
        released = std::move(AccountPictureInstanceHolder());
    }
    if (released)
    {
        released->ShutDown();
    }
}

void AccountPictureCacheOSX::StartUp()
{
    m_started = true;
}

void AccountPictureCacheOSX::ShutDown()
{
    m_stopped = true;
}

}  // namespace klgui
