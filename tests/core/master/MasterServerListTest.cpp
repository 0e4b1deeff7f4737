#include "core/master/MasterServerList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using klhelper::MasterServerList;

std::wstring Host()
{
    return L"master.kolmarinth.com";
}

TEST(MasterServerListTest, HostsNumberTheFirstLabel)
{
    const std::vector<std::wstring> names = MasterServerList::BuildHostNames(L"master.example.net");
    ASSERT_EQ(16u, names.size());
    for (int n = 1; n <= 16; ++n)
    {
        EXPECT_EQ(L"master" + std::to_wstring(n) + L".example.net", names[n - 1]);
    }
}

TEST(MasterServerListTest, AHostWithoutThreeLabelsIsUsedAsItIs)
{
    for (const std::wstring name : {L"localhost", L"a.b", L"a.b.c.d", L"a..c", L""})
    {
        EXPECT_EQ(std::vector<std::wstring>(16, name), MasterServerList::BuildHostNames(name));
    }
}

// One process's calls in order: what each answers and which index is chosen
// afterwards.
TEST(MasterServerListTest, SelectionFollowsTheFirstChoiceOfTheProcess)
{
    struct Call
    {
        int hint;
        std::wstring configured;
        bool useList;
        std::wstring expected;
        int chosenAfter;
    };
    struct Case
    {
        const char* name;
        std::uint32_t random;
        std::vector<Call> calls;
    };
    const std::vector<Case> cases = {
        {"configured server honoured without choosing",
         0,
         {{3, L"my.server", false, L"my.server", -1},
          {3, L"", false, L"master4.kolmarinth.com", 3}}},
        {"hint picks its low four bits", 0, {{3, L"", false, L"master4.kolmarinth.com", 3}}},
        {"hint 16 wraps to the first host", 0, {{16, L"", false, L"master1.kolmarinth.com", 0}}},
        {"negative hint keeps its low bits", 0, {{-1, L"", false, L"master16.kolmarinth.com", 15}}},
        {"use-list ignores the configured server",
         0,
         {{5, L"my.server", true, L"master6.kolmarinth.com", 5}}},
        {"the choice stays whatever later hints say",
         0,
         {{2, L"", false, L"master3.kolmarinth.com", 2},
          {9, L"", false, L"master3.kolmarinth.com", 2},
          {9, L"my.server", false, L"my.server", 2},
          {0, L"my.server", true, L"master3.kolmarinth.com", 2}}},
        {"hint 0 draws at random once",
         0xABCDEF1Au,
         {{0, L"", false, L"master11.kolmarinth.com", 10},
          {4, L"", false, L"master11.kolmarinth.com", 10}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int draws = 0;
        MasterServerList list(
            [&]
            {
                ++draws;
                return c.random;
            });
        for (const Call& call : c.calls)
        {
            EXPECT_EQ(call.expected,
                      list.GetMasterServer(&Host, call.hint, call.configured, call.useList));
            EXPECT_EQ(call.chosenAfter, list.GetChosenIndex());
        }
        EXPECT_LE(draws, 1);
    }
}

TEST(MasterServerListTest, TheHostNameIsAskedOnlyWhenBuilding)
{
    int asked = 0;
    MasterServerList list([] { return 0u; });
    const auto source = [&]
    {
        ++asked;
        return std::wstring(L"m.example.org");
    };
    EXPECT_EQ(L"configured", list.GetMasterServer(source, 1, L"configured", false));
    EXPECT_EQ(L"m2.example.org", list.GetMasterServer(source, 1, L"", false));
    EXPECT_EQ(1, asked);
}

}  // namespace
