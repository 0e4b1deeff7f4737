/*
 * Sorts a mixed list of participant records with the comparison function and reads the resulting
 * order back through their IDs.
 */
#include "session/participants/ParticipantOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace klshared
{
namespace
{

klhelper::CParticipant Named(std::int64_t id, std::uint32_t roles, const std::wstring& name)
{
    klhelper::CParticipant record{klhelper::ParticipantIdentifier(id)};
    record.SetRoles(roles);
    record.SetName(name);
    return record;
}

TEST(ParticipantOrderTest, PresenterThenHigherRolesThenName)
{
    std::vector<klhelper::CParticipant> list = {
        Named(1, 0, L"Zed"), Named(2, 2, L"Bob"), Named(3, 4, L"Yan"),    Named(4, 2, L"Ann"),
        Named(5, 6, L"Max"), Named(6, 1, L"Zoe"), Named(7, 2 | 1, L"Abe")};
    // std::sort needs a strict weak ordering; a comparison that returned true for equal elements
    // would be undefined behaviour.
    std::sort(list.begin(), list.end(), CompareParticipantsByRoleAndName);
    std::vector<std::int64_t> order;
    for (const auto& record : list)
    {
        order.push_back(record.GetParticipantIdentifier().ToInt64());
    }
    // Presenters (roles 3 before 1), then 6, 4, the spectators by name, no role.
    EXPECT_EQ(order, (std::vector<std::int64_t>{7, 6, 5, 3, 4, 2, 1}));
    // Equal roles and names compare as equivalent; the differing IDs do not break the tie.
    EXPECT_FALSE(CompareParticipantsByRoleAndName(Named(1, 2, L"A"), Named(2, 2, L"A")));
}

}  // namespace
}  // namespace klshared
