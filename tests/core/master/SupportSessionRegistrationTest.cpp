#include "core/master/SupportSessionRegistration.h"

#include <gtest/gtest.h>

#include "core/io/CIntraProcessConnector.h"

namespace klhelper
{
namespace
{

TEST(SupportSessionRegistrationTest, EntryDoesNotKeepItsConnectorAlive)
{
    auto connector = CIntraProcessConnector::Create(nullptr);
    connector->SetID(17);
    const SupportSessionRegistration entry(SupportSessionIdentifier(L"s12-345-678"), connector,
                                           connector->GetID());
    const SupportSessionRegistration copy = entry;
    EXPECT_EQ(connector, copy.ConnectorForRequest(17));
    EXPECT_EQ(nullptr, copy.ConnectorForRequest(18));

    connector.reset();
    EXPECT_TRUE(entry.GetConnector().expired());
    EXPECT_EQ(nullptr, entry.ConnectorForRequest(17));
    EXPECT_EQ(12345678, entry.GetIdentifier().GetNumber());
    EXPECT_EQ(17, entry.GetConnectorID());
}

TEST(SupportSessionRegistrationTest, EmptyEntryNeverMatches)
{
    const SupportSessionRegistration empty;
    EXPECT_EQ(0, empty.GetConnectorID());
    EXPECT_EQ(0, empty.GetIdentifier().GetNumber());
    for (const std::int32_t clientID : {0, 1, -1})
    {
        EXPECT_EQ(nullptr, empty.ConnectorForRequest(clientID)) << clientID;
    }
    // Also when a live connector was registered with ID 0.
    auto connector = CIntraProcessConnector::Create(nullptr);
    const SupportSessionRegistration zero(SupportSessionIdentifier(5), connector, 0);
    EXPECT_EQ(nullptr, zero.ConnectorForRequest(0));
}

}  // namespace
}  // namespace klhelper
