#include "session/participants/ParticipantOrder.h"

#include "session/helpers/StringCompare.h"

namespace klshared
{

bool CompareParticipantsByRoleAndName(const klhelper::CParticipant& a,
                                      const klhelper::CParticipant& b)
{
    const std::uint32_t rolesA = a.GetRoles();
    const std::uint32_t rolesB = b.GetRoles();
    const bool presenterA = (rolesA & klhelper::RolePresenter) != 0;
    const bool presenterB = (rolesB & klhelper::RolePresenter) != 0;
    if (presenterA != presenterB)
    {
        return presenterA;
    }
    if (rolesA != rolesB)
    {
        return rolesA > rolesB;
    }
    // One comparison object for the process: fetching the locale's
    // collation for every comparison of a sort would be wasted work.
    static const StringCompare byName = MakeStringCompare();
    return byName(a.GetName(), b.GetName());
}

}  // namespace klshared
