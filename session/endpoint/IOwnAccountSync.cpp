#include "session/endpoint/IOwnAccountSync.h"

#include <utility>

#include "core/threads/InstalledHook.h"

namespace klgui
{
namespace
{
using OwnAccountSyncFactoryHook =
    klhelper::InstalledHook<IOwnAccountSync, IOwnAccountSync::Factory>;
}  // namespace

void IOwnAccountSync::SetFactory(Factory factory)
{
    OwnAccountSyncFactoryHook::Install(std::move(factory));
}

std::shared_ptr<IOwnAccountSync> IOwnAccountSync::CreateInstalled(
    const std::weak_ptr<klclientbase::CParticipantManagerBase>& manager)
{
    const Factory factory = OwnAccountSyncFactoryHook::Get();
    return factory ? factory(manager) : nullptr;
}

}  // namespace klgui
