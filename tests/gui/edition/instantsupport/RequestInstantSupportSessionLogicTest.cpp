#include "gui/contacts/BuddyEventPayload.h"
#include "gui/edition/instantsupport/RequestInstantSupportSessionLogic.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/master/InstantSupportData.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "gui/contacts/send/CBuddyClientSend.h"
#include "gui/edition/instantsupport/CustomPockethelpInstantSupportRequest.h"
#include "gui/edition/instantsupport/InstantSupportInformation.h"
#include "settings/classes/UserSettingsResolver.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/gui/support/FakeContactListServer.h"
#include "tests/gui/support/GuiSettingsFixture.h"

namespace
{

using klgui::RequestInstantSupportSessionLogic;

const std::wstring kAccountPassword = L"supporters' account";
const std::wstring kFlowGroup = L"Support Queue";

struct RunResult
{
    int calls = 0;
    std::int32_t number = -1;
    klhelper::InstantSupportData data;
};

// The supporters' account with encrypted contact data: one RSA key chain
// per test binary, and a fresh sign-in of it for each side that needs one.
class InstantSupportFlowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_keys = klencrypt::BuddyDataEncryption::CreateAccountKeys(kAccountPassword, 0);
    }
    static std::shared_ptr<klencrypt::BuddyDataEncryption> SignIn()
    {
        auto account = std::make_shared<klencrypt::BuddyDataEncryption>(kAccountPassword);
        account->SetEncryptedAccountKey(s_keys->keyWrappedByPassword);
        return account;
    }

    // An account with group keys, as its encryption object says.
    InstantSupportFlowTest()
    {
        m_server.Root().SetEncryption(m_client);
        klbuddytypes::tAccountProperties account;
        account.encryptionMode = 1;
        m_server.Root().SetAccountProperties(account);
    }

    // Starts a run; the result is recorded in m_result. Answers nothing yet.
    std::weak_ptr<RequestInstantSupportSessionLogic> Start(std::int32_t lastSession)
    {
        auto logic = std::make_shared<RequestInstantSupportSessionLogic>(
            kFlowGroup, lastSession,
            [this](const klhelper::SupportSessionIdentifier& identifier,
                   const klhelper::InstantSupportData& data)
            {
                ++m_result.calls;
                m_result.number = identifier.GetNumber();
                m_result.data = data;
            });
        logic->Step0_QueryGroupInfo();
        return logic;
    }

    // A group key as the server holds it, made by another sign-in.
    klhelper::ByteArrayTuple ServerSideGroupKey(std::uint32_t groupId)
    {
        return m_serverAccount->CreateGroupKey(groupId);
    }

    static std::optional<klencrypt::BuddyDataEncryption::AccountKeys> s_keys;
    kltest::GuiSettingsFixture m_settings;
    kltest::FakeContactListServer m_server;
    std::shared_ptr<klencrypt::BuddyDataEncryption> m_client = SignIn();
    std::shared_ptr<klencrypt::BuddyDataEncryption> m_serverAccount = SignIn();
    RunResult m_result;
};

std::optional<klencrypt::BuddyDataEncryption::AccountKeys> InstantSupportFlowTest::s_keys;

enum class GroupOnServer
{
    Missing,
    WithKey,
    WithoutKey,
    WithBrokenKey
};

struct FlowCase
{
    const char* name;
    GroupOnServer group;
    std::int32_t lastSession;
    std::optional<kltest::FakeContactListServer::Session> stored;  // under lastSession
    std::vector<int> requests;
    bool succeeds;
    bool reused;  // the result is the last session's record
    std::map<std::uint8_t, std::uint32_t> failing = {};
    bool createWithoutNumber = false;
};

TEST_F(InstantSupportFlowTest, EachRunEndsOnceWithTheSessionOrNumberZero)
{
    const std::wstring future = L"29991231T235959";
    const std::wstring past = L"20200101T000000";
    const FlowCase cases[] = {
        {"group with key, no last session", GroupOnServer::WithKey, 0, {}, {156, 129}, true, false},
        {"last session open until later",
         GroupOnServer::WithKey,
         555,
         {{1, 5, future}},
         {156, 132},
         true,
         true},
        {"last session open without end",
         GroupOnServer::WithKey,
         555,
         {{1, 5, L""}},
         {156, 132},
         true,
         true},
        {"last session closed",
         GroupOnServer::WithKey,
         555,
         {{2, 5, L""}},
         {156, 132, 129},
         true,
         false},
        {"last session expired",
         GroupOnServer::WithKey,
         555,
         {{1, 5, past}},
         {156, 132, 129},
         true,
         false},
        {"last session not found", GroupOnServer::WithKey, 555, {}, {156, 132, 129}, true, false},
        {"missing group: created, last session not reused",
         GroupOnServer::Missing,
         555,
         {{1, 5, future}},
         {156, 10, 129},
         true,
         false},
        {"group without key: the client sets one",
         GroupOnServer::WithoutKey,
         0,
         {},
         {156, 93, 129},
         true,
         false},
        {"group key neither imported nor set",
         GroupOnServer::WithBrokenKey,
         0,
         {},
         {156},
         false,
         false},
        {"group key refused by the server",
         GroupOnServer::WithoutKey,
         0,
         {},
         {156, 93},
         false,
         false,
         {{93, 3}}},
        {"create answer without a number",
         GroupOnServer::WithKey,
         0,
         {},
         {156, 129},
         false,
         false,
         {},
         true},
        {"create refused", GroupOnServer::WithKey, 0, {}, {156, 129}, false, false, {{129, 9}}},
        {"group creation refused",
         GroupOnServer::Missing,
         0,
         {},
         {156, 10},
         false,
         false,
         {{10, 4}}},
    };
    for (const FlowCase& flow : cases)
    {
        SCOPED_TRACE(flow.name);
        kltest::FakeContactListServer server;
        server.Root().SetEncryption(m_client);
        server.failingTypes = flow.failing;
        server.createWithoutNumber = flow.createWithoutNumber;
        switch (flow.group)
        {
            case GroupOnServer::Missing:
                break;
            case GroupOnServer::WithKey:
                server.AddGroup(kFlowGroup, 5, ServerSideGroupKey(5));
                break;
            case GroupOnServer::WithoutKey:
                server.AddGroup(kFlowGroup, 5);
                break;
            case GroupOnServer::WithBrokenKey:
                server.AddGroup(kFlowGroup, 5, klhelper::ByteArrayTuple::Copy("not a key", 9));
                break;
        }
        if (flow.stored)
        {
            server.sessions[static_cast<std::uint32_t>(flow.lastSession)] = *flow.stored;
        }
        m_result = RunResult();
        const auto logic = Start(flow.lastSession);
        server.Pump();

        EXPECT_EQ(flow.requests, server.RequestTypes());
        EXPECT_EQ(1, m_result.calls);
        EXPECT_TRUE(logic.expired());
        if (!flow.succeeds)
        {
            EXPECT_EQ(0, m_result.number);
            EXPECT_EQ(0u, m_result.data.groupID);
            continue;
        }
        if (flow.reused)
        {
            EXPECT_EQ(flow.lastSession, m_result.number);
            EXPECT_EQ(L"Customer", m_result.data.endCustomerName);
            EXPECT_EQ(flow.lastSession, m_result.data.identifier.GetNumber());
        }
        else
        {
            EXPECT_EQ(12345678, m_result.number);
            // A new session comes with an empty record.
            EXPECT_EQ(0, m_result.data.identifier.GetNumber());
            EXPECT_EQ(0u, m_result.data.groupID);
            const klhelper::BCommand* create = server.LastRequest(129);
            ASSERT_NE(nullptr, create);
            const std::uint32_t groupId = flow.group == GroupOnServer::Missing ? 700u : 5u;
            EXPECT_EQ(groupId, create->GetParamUInt(202).second);
            EXPECT_FALSE(create->HasParam(218));
        }
    }
}

TEST_F(InstantSupportFlowTest, TheNewSessionsPasswordTravelsInTheClearAndEncryptedForTheGroup)
{
    m_settings.Set(L"Version", std::wstring(L"15.64.3"));
    m_server.AddGroup(kFlowGroup, 5, ServerSideGroupKey(5));
    Start(0);
    m_server.Pump();
    const klhelper::BCommand* create = m_server.LastRequest(129);
    ASSERT_NE(nullptr, create);
    const std::wstring password = create->GetParamString(201).second;
    ASSERT_EQ(12u, password.size());
    for (const wchar_t character : password)
    {
        EXPECT_TRUE(std::iswalnum(character) && character < 128) << character;
    }
    // Any sign-in of the account that holds the group key reads it.
    EXPECT_EQ(password, m_serverAccount->DecryptForGroup(5, create->GetParam(230)));
    EXPECT_EQ(L"15.64.3", create->GetParamString(232).second);
}

TEST_F(InstantSupportFlowTest, OnlyTheAddGroupAnswerMovesAMissingGroupOn)
{
    m_server.silentTypes = {10};
    Start(0);
    m_server.Pump();
    const klhelper::BCommand* addGroup = m_server.LastRequest(10);
    ASSERT_NE(nullptr, addGroup);
    EXPECT_EQ(kFlowGroup, addGroup->GetParamString(10).second);
    EXPECT_EQ(std::make_pair(4u, 1u), addGroup->GetParamUInt(65));
    EXPECT_TRUE(addGroup->HasParam(89));

    // Other events, and account answers to other requests, are not it.
    klbuddytypes::BuddyResponse other;
    other.requestType = 16;
    klgui::CBuddyClientReceive::RaiseEvent(klgui::CBuddyClientReceive::BC_ACCOUNT_RESPONSE, other);
    const std::uint32_t group = 9;
    klgui::CBuddyClientReceive::RaiseEvent(klgui::CBuddyClientReceive::BC_INSERT_GROUP, group);
    EXPECT_EQ(0, m_result.calls);

    m_server.AnswerRequest(*addGroup);
    m_server.Pump();
    EXPECT_EQ((std::vector<int>{156, 10, 129}), m_server.RequestTypes());
    EXPECT_EQ(1, m_result.calls);
    EXPECT_EQ(12345678, m_result.number);
    // The key the request made is the new group's key now.
    const klhelper::ByteArrayTuple text = m_client->EncryptForGroup(700, L"x");
    EXPECT_EQ(L"x", m_client->DecryptForGroup(700, text));
}

TEST_F(InstantSupportFlowTest, AnAnswerGivenUpAfterTheResponseTimeOutEndsTheRunWithZero)
{
    struct DropCase
    {
        const char* name;
        std::uint8_t silent;
        bool groupExists;
        bool groupHasKey;
        std::int32_t lastSession;
    };
    const DropCase cases[] = {
        {"group information", 156, true, true, 0},
        {"add group", 10, false, false, 0},
        {"set group key", 93, true, false, 0},
        {"query", 132, true, true, 555},
        {"create", 129, true, true, 0},
    };
    for (const DropCase& drop : cases)
    {
        SCOPED_TRACE(drop.name);
        kltest::FakeContactListServer server;
        server.Root().SetEncryption(m_client);
        if (drop.groupExists)
        {
            server.AddGroup(kFlowGroup, 5,
                            drop.groupHasKey ? ServerSideGroupKey(5) : klhelper::ByteArrayTuple());
        }
        server.silentTypes = {drop.silent};
        m_result = RunResult();
        const auto logic = Start(drop.lastSession);
        server.Pump();
        server.AdvanceClock(std::chrono::milliseconds(9999));
        EXPECT_EQ(0, m_result.calls);
        EXPECT_FALSE(logic.expired());

        server.AdvanceClock(std::chrono::milliseconds(1));
        EXPECT_EQ(1, m_result.calls);
        EXPECT_EQ(0, m_result.number);
        EXPECT_TRUE(logic.expired());
        EXPECT_EQ(0u, klgui::CBuddyClientReceive::PendingRequestCount());

        // A late answer finds no request any more.
        server.AnswerRequest(*server.LastRequest(drop.silent));
        server.Pump();
        EXPECT_EQ(1, m_result.calls);
    }
}

TEST_F(InstantSupportFlowTest, WithoutTheLinkTheRunFailsAtOnce)
{
    klshared::SetSettingsIpcEndpoint(nullptr);
    const auto logic = Start(0);
    EXPECT_EQ(1, m_result.calls);
    EXPECT_EQ(0, m_result.number);
    EXPECT_TRUE(logic.expired());
}

// The user defaults that the request object reads, over the fixture's
// user settings.
class FlowUserDefaults
{
public:
    FlowUserDefaults()
    {
        ::KLUserDefaults::SetUserSettingsResolverFactory(
            [] { return std::make_shared<klshared::KLUserDefaultsUserSettingsResolver>(); });
        ::KLUserDefaults::ResetKLUserDefaults();
    }
    ~FlowUserDefaults()
    {
        ::KLUserDefaults::ResetKLUserDefaults();
        ::KLUserDefaults::SetUserSettingsResolverFactory(nullptr);
    }
};

TEST_F(InstantSupportFlowTest, TheRequestObjectReadsItsDefaultsAndHandsTheSessionOn)
{
    const FlowUserDefaults defaults;
    m_settings.Set(L"CM_PartnerGroupName", kFlowGroup);
    m_settings.Set(L"CPH_LastInstantSupportSessionId", 555);
    m_server.AddGroup(kFlowGroup, 5, ServerSideGroupKey(5));
    m_server.sessions[555] = {1, 5, L""};

    auto request = CustomPockethelpInstantSupportRequest::Create();
    int calls = 0;
    std::int32_t number = 0;
    std::wstring customer;
    request->RequestInstantSupportSessionRequestFinished(
        [&](std::int32_t sessionNumber, const InstantSupportInformation& info)
        {
            ++calls;
            number = sessionNumber;
            customer = info.EndCustomerName();
            // The requester lets go of the request in its completion.
            request.reset();
        });
    m_server.Pump();
    EXPECT_EQ(1, calls);
    EXPECT_EQ(555, number);
    EXPECT_EQ(L"Customer", customer);
    EXPECT_EQ(nullptr, request);
    EXPECT_EQ((std::vector<int>{156, 132}), m_server.RequestTypes());
}

TEST_F(InstantSupportFlowTest, ARequestReleasedBeforeItsAnswerHearsNothing)
{
    const FlowUserDefaults defaults;
    m_settings.Set(L"CM_PartnerGroupName", kFlowGroup);
    m_server.AddGroup(kFlowGroup, 5, ServerSideGroupKey(5));
    auto request = CustomPockethelpInstantSupportRequest::Create();
    int calls = 0;
    request->RequestInstantSupportSessionRequestFinished(
        [&](std::int32_t, const InstantSupportInformation&) { ++calls; });
    request.reset();
    m_server.Pump();
    EXPECT_EQ(0, calls);
    EXPECT_EQ((std::vector<int>{156, 129}), m_server.RequestTypes());
}

}  // namespace
