#include "gui/contacts/BuddyEventPayload.h"
#include "gui/contacts/send/BuddyClientSendInterface.h"

#include <gtest/gtest.h>

#include <optional>

#include <boost/signals2/connection.hpp>

#include "core/master/InstantSupportData.h"
#include "core/master/InstantSupportFields.h"
#include "gui/contacts/send/CBuddyClientSend.h"
#include "gui/edition/instantsupport/InstantSupportInformation.h"
#include "tests/gui/support/FakeContactListServer.h"
#include "tests/gui/support/GuiSettingsFixture.h"

namespace
{

namespace casefield = klhelper::instantsupport;

class BuddyClientSendInterfaceInstantSupportTest : public ::testing::Test
{
protected:
    std::vector<klhelper::BCommand> Sent()
    {
        m_server.Pump();
        return m_server.Requests();
    }

    kltest::GuiSettingsFixture m_settings;
    kltest::FakeContactListServer m_server;
    BuddyClientSendInterface m_interface;
};

TEST_F(BuddyClientSendInterfaceInstantSupportTest, AModifySendsTheFieldsThatAreNotEmpty)
{
    struct ModifyCase
    {
        const char* name;
        std::wstring customer;
        std::wstring email;
        std::wstring description;
        std::vector<int> parameters;  // besides the envelope and the number
        std::wstring sentDescription;
    };
    const ModifyCase cases[] = {
        {"all three",
         L"Ann",
         L"ann@example.org",
         L"a\nb",
         {casefield::kParamCustomerName, casefield::kParamCustomerEmail, casefield::kParamSummary},
         L"a\r\nb"},
        {"name only", L"Ann", L"", L"", {casefield::kParamCustomerName}, L""},
        {"e-mail only", L"", L"ann@example.org", L"", {casefield::kParamCustomerEmail}, L""},
        {"line breaks become CR LF, CR LF stays one",
         L"",
         L"",
         L"\na\r\n\nb\n",
         {casefield::kParamSummary},
         L"\r\na\r\n\r\nb\r\n"},
    };
    for (const ModifyCase& modify : cases)
    {
        SCOPED_TRACE(modify.name);
        kltest::FakeContactListServer server;
        m_interface.RequestModifyInstantSupportForInstantSupportId(
            12345678, modify.customer, modify.email, modify.description);
        server.Pump();
        ASSERT_EQ(1u, server.Requests().size());
        const klhelper::BCommand& sent = server.Requests()[0];
        EXPECT_EQ(134, sent.GetCommandType());
        EXPECT_EQ(std::make_pair(4u, 12345678u), sent.GetParamUInt(casefield::kParamNumber));
        for (const int field : {casefield::kParamGroupId, casefield::kParamWaitingMessage,
                                casefield::kParamCustomerName, casefield::kParamCustomerEmail,
                                casefield::kParamSummary, casefield::kParamAssignedAccount,
                                casefield::kParamState, casefield::kParamEncryptedPassword})
        {
            const bool expected = std::find(modify.parameters.begin(), modify.parameters.end(),
                                            field) != modify.parameters.end();
            EXPECT_EQ(expected, sent.HasParam(static_cast<std::uint8_t>(field))) << field;
        }
        if (!modify.sentDescription.empty())
        {
            EXPECT_EQ(modify.sentDescription, sent.GetParamString(casefield::kParamSummary).second);
        }
    }
}

TEST_F(BuddyClientSendInterfaceInstantSupportTest, ModifiesWithNothingToSendLeaveNothing)
{
    m_interface.RequestModifyInstantSupportForInstantSupportId(12345678, L"", L"", L"");
    m_interface.RequestModifyInstantSupportForInstantSupportId(0, L"Ann", L"", L"text");
    m_interface.RequestModifyInstantSupportWithInstantSupportIdString(L"s00-000-000", L"Ann",
                                                                      L"text");
    EXPECT_TRUE(Sent().empty());
}

TEST_F(BuddyClientSendInterfaceInstantSupportTest, TheCodeFormNamesTheSessionByItsNumber)
{
    m_interface.RequestModifyInstantSupportWithInstantSupportIdString(L"s12-345-678", L"Ann",
                                                                      L"printer");
    const auto sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(std::make_pair(4u, 12345678u), sent[0].GetParamUInt(casefield::kParamNumber));
    EXPECT_EQ(L"Ann", sent[0].GetParamString(casefield::kParamCustomerName).second);
    EXPECT_EQ(L"printer", sent[0].GetParamString(casefield::kParamSummary).second);
    EXPECT_FALSE(sent[0].HasParam(casefield::kParamCustomerEmail));
}

TEST_F(BuddyClientSendInterfaceInstantSupportTest, CloseAndAssignSendOnlyTheirField)
{
    m_interface.RequestCloseOfInstantSupportSessionForInstantSupportId(77);
    m_interface.RequestAssignInstantSupportForSupportId(78, 9001);
    const auto sent = Sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(std::make_pair(1u, std::uint8_t{2}), sent[0].GetParamUChar(casefield::kParamState));
    EXPECT_EQ(std::make_pair(4u, 9001u), sent[1].GetParamUInt(casefield::kParamAssignedAccount));
    for (const std::uint8_t field : {casefield::kParamGroupId, casefield::kParamWaitingMessage,
                                     casefield::kParamCustomerName, casefield::kParamCustomerEmail,
                                     casefield::kParamSummary, casefield::kParamEncryptedPassword})
    {
        EXPECT_FALSE(sent[0].HasParam(field)) << int{field};
        EXPECT_FALSE(sent[1].HasParam(field)) << int{field};
    }
    EXPECT_FALSE(sent[0].HasParam(casefield::kParamAssignedAccount));
    EXPECT_FALSE(sent[1].HasParam(casefield::kParamState));
}

TEST_F(BuddyClientSendInterfaceInstantSupportTest, CreateAndQueryReportTheServersRefusal)
{
    m_server.AddGroup(L"g", 5);
    m_server.sessions[555] = {1, 5, L""};
    std::vector<std::pair<std::uint32_t, std::optional<klgui::InterfaceError>>> created;
    const auto onCreated =
        [&](std::uint32_t number, const std::optional<klgui::InterfaceError>& error)
    { created.emplace_back(number, error); };
    m_interface.RequestCreateInstantSupportForGroupWithId(5, true, onCreated);
    // Group 0 names no group: nothing is sent and the block never runs.
    m_interface.RequestCreateInstantSupportForGroupWithId(0, false, onCreated);
    m_server.Pump();
    m_server.failingTypes = {{129, 9}, {132, 7}};
    m_interface.RequestCreateInstantSupportForGroupWithId(5, false, onCreated);

    std::vector<std::pair<std::int32_t, std::optional<klgui::InterfaceError>>> queried;
    const auto onQueried = [&](const InstantSupportInformation& info,
                               const std::optional<klgui::InterfaceError>& error)
    { queried.emplace_back(info.InstantSupportID(), error); };
    m_interface.RequestQueryInstantSupport(555, onQueried);
    m_server.Pump();
    m_server.failingTypes.clear();
    m_interface.RequestQueryInstantSupport(555, onQueried);
    m_interface.RequestQueryInstantSupport(0, onQueried);
    m_server.Pump();

    ASSERT_EQ(2u, created.size());
    EXPECT_EQ(12345678u, created[0].first);
    EXPECT_FALSE(created[0].second);
    EXPECT_EQ(0u, created[1].first);
    ASSERT_TRUE(created[1].second);
    EXPECT_EQ("com.kolmarinth.buddyclientsendinterfaceError", created[1].second->domain);
    EXPECT_EQ(2, created[1].second->code);
    EXPECT_EQ(L"refused by the server", created[1].second->recoverySuggestion);

    ASSERT_EQ(2u, queried.size());
    EXPECT_EQ(0, queried[0].first);
    ASSERT_TRUE(queried[0].second);
    EXPECT_EQ(1, queried[0].second->code);
    EXPECT_EQ(555, queried[1].first);
    EXPECT_FALSE(queried[1].second);

    // Assigned to the requester: the own account id goes along.
    const klhelper::BCommand& first = m_server.Requests()[0];
    EXPECT_EQ(129, first.GetCommandType());
    EXPECT_TRUE(first.HasParam(casefield::kParamAssignedAccount));
}

TEST_F(BuddyClientSendInterfaceInstantSupportTest, AQueryWithoutBlockRaisesTheInstantSupportEvent)
{
    m_server.sessions[555] = {1, 5, L""};
    std::vector<std::int32_t> raised;
    const auto connection = klgui::CBuddyClientReceive::ConnectBuddyCommandReceived(
        [&](klgui::CBuddyClientReceive::eCmd event, const klgui::BuddyEventPayload& payload)
        {
            if (event == klgui::CBuddyClientReceive::BC_INSTANT_SUPPORT_CHANGED)
            {
                raised.push_back(
                    payload.If<klhelper::InstantSupportData>()->identifier.GetNumber());
            }
        });
    m_interface.RequestQueryInstantSupport(555);
    m_server.Pump();
    EXPECT_EQ(std::vector<std::int32_t>{555}, raised);
}

}  // namespace
