#include "core/net/ConnectionKindNames.h"

#include <gtest/gtest.h>

#include <climits>

namespace klhelper
{
namespace
{

TEST(ConnectionKindNamesTest, NamesAndUnknownKinds)
{
    // The last entry is for the first number past the named kinds; UINT_MAX below covers the far
    // end of the range.
    const wchar_t* routes[] = {L"None", L"Router", L"UdpToPartner", L"UdpToRouter", L"???"};
    for (unsigned kind = 0; kind < 5; ++kind)
    {
        EXPECT_EQ(RouteTypeToString(kind), routes[kind]) << "route " << kind;
    }
    const wchar_t* carriers[] = {L"Tcp", L"Http", L"HttpFast", L"UDP", L"Port443", L"???"};
    for (unsigned kind = 0; kind < 6; ++kind)
    {
        EXPECT_EQ(CarrierTypeToString(kind), carriers[kind]) << "carrier " << kind;
    }
    EXPECT_EQ(RouteTypeToString(UINT_MAX), L"???");
    EXPECT_EQ(CarrierTypeToString(UINT_MAX), L"???");
}

}  // namespace
}  // namespace klhelper
