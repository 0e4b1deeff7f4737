#include "gui/contacts/chat/LegacyBuddyListAccessFuncs.h"

namespace klguibackend
{
namespace ChatLogic
{

bool TryGetOwnAccountInfo(const std::weak_ptr<LegacyBuddyListAccessFuncs>& access,
                          OwnAccountInfo& info)
{
    info = OwnAccountInfo();
    const auto functions = access.lock();
    if (!functions || !functions->getOwnAccountInfo)
    {
        return false;
    }
    OwnAccountInfo filled;
    if (!functions->getOwnAccountInfo(filled))
    {
        return false;
    }
    info = filled;
    return true;
}

}  // namespace ChatLogic
}  // namespace klguibackend
