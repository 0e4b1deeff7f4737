#include "gui/preferences/invitations/InvitationTextServices.h"

namespace klgui
{
namespace
{

InvitationTextServices& InstalledInvitationTextServices()
{
    static InvitationTextServices services;
    return services;
}

}  // namespace

void SetInvitationTextServices(InvitationTextServices services)
{
    InstalledInvitationTextServices() = std::move(services);
}

const InvitationTextServices& GetInvitationTextServices()
{
    return InstalledInvitationTextServices();
}

}  // namespace klgui
