#include "gui/client/login/CLoginClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/mainwindow/IMainWindow.h"
#include "app/mainwindow/TrayNotification.h"
#include "app/text/TranslateStringID.h"

#include "core/identity/SessionIdentifier.h"
#include "core/text/TextConversion.h"
#include "core/wire/ipc/SessionEndNotice.h"
#include "crypto/account/SRP.h"
#include "gui/client/controller/ClientSessionHistory.h"
#include "gui/client/login/ConnectErrors.h"
#include "gui/client/login/LoginClientCommands.h"
#include "gui/client/login/PasswordCache.h"
#include "gui/client/login/PasswordPrompt.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "gui/client/window/CInstantSupportInfoWindow.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/login/LoginCommands.h"
#include "session/login/LoginManager.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/gui/support/ScriptedPasswordPrompt.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/FakeNetworkSide.h"
#include "tests/support/LoginTestSupport.h"
#include "tests/support/Polling.h"
#include "tests/support/SettingsTestHome.h"

namespace klgui
{
namespace
{
using kltest::FakeNetworkSide;
using kltest::ScriptedPartner;

// Goes both into the verifier and into each SRP run of the partner. The two places have to agree,
// because the verifier is computed from it together with salt and password.
const std::wstring kIdentifier = L"server-srp-identifier";

// What the partner keeps of a password: salt and verifier, not the password itself. A login can
// therefore succeed against it only if the client brings the matching password.
struct StoredPassword
{
    // Has to stay declared before the verifier: members are initialised in the order of
    // declaration, and the verifier's initialiser reads the salt.
    klhelper::ByteArrayTuple salt = klencrypt::SRP::CreateSalt();
    klhelper::ByteArrayTuple verifier;
    explicit StoredPassword(const std::wstring& password)
        : verifier(klencrypt::SRP::CreatePasswordVerifier(salt, kIdentifier, password))
    {
    }
};

// The main-window logic as far as a login reaches it: it keeps the notices.
class NoticeRecordingMainWindow : public IMainWindow
{
public:
    void ShowWindow() override {}
    bool IsVisible() const override { return true; }
    void Shutdown() override {}
    void Minimize() override {}
    void Restore() override {}
    // Stores a copy of the data, so a notice stays as it was shown even if the sender reuses or
    // changes its object.
    void ShowTrayNotification(const std::shared_ptr<TrayNotificationData>& data) override
    {
        // A notice can arrive on a login's thread while the test thread counts the notices.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notices.push_back(*data);
    }
    // Returns a copy made under the lock, so a test can walk through it while logins still add
    // notices.
    std::vector<TrayNotificationData> Notices() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notices;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<TrayNotificationData> m_notices;
};

// Shared ground of the login tests. GoogleTest builds a new fixture for each test, but the main
// window and the password cache are reached through free or static functions and outlive it, so
// constructor and destructor both reset them.
class CLoginClientTest : public ::testing::Test
{
protected:
    CLoginClientTest()
    {
        // The constructor body runs after the member initialisers below, so the main window,
        // settings, manager and network side exist by now.
        SetMainWindow(m_mainWindow);
        m_manager->SetSettings(m_settings);
        m_manager->RegisterEvents();
        // Takes the place of the session controller: a login that succeeds ends up here with its
        // socket and parameter, and the tests read from the three members what was handed on.
        m_manager->SetClientSessionFactory(
            [this](const std::shared_ptr<klshared::CPseudoSocket>& socket,
                   const std::shared_ptr<klshared::CConnectParam>& param, bool)
            {
                m_handedOnSocket = socket;
                m_handedOnParam = param;
                // Raised last on purpose: a test that has seen the atomic counter go up can read
                // the socket and the parameter without a lock.
                ++m_handedOn;
            });
        // Reads the two members at the moment a connect arrives, so a test changes the answer of
        // its next login by setting them before it calls Connect, without a script of its own.
        m_network->SetConnectScript(
            [this](const klhelper::BCommand&)
            {
                FakeNetworkSide::ConnectAnswer answer;
                answer.partnerSessionID = m_partnerSession;
                answer.result = m_connectResult;
                return answer;
            });
        // A password left by an earlier test would let a login with an empty password succeed
        // without asking.
        PasswordCache::Clear();
    }
    ~CLoginClientTest() override
    {
        // Comes first, while the members that the session factory and the connect script reach
        // through their captured this pointer still exist.
        m_manager->AbortConnection();
        PasswordCache::Clear();
        SetMainWindow(nullptr);
    }

    // Builds the record of one login. An empty password is meaningful: the login then takes one
    // from the cache or asks the password prompt.
    std::shared_ptr<klshared::CConnectParam> Param(const std::wstring& id, std::uint32_t mode,
                                                   const std::wstring& password)
    {
        auto param = klshared::CreateConnectParamForMode(id, mode, nullptr);
        param->password = password;
        param->connectionStartType = 1;
        return param;
    }

    // The partner's side of a login up to its authentication.
    void GreetClient(ScriptedPartner& partner,
                     const std::shared_ptr<klshared::CConnectParam>& param,
                     std::uint32_t partnerSession = kPartnerSession)
    {
        // The partner speaks once the network side has built the session.
        ASSERT_TRUE(kltest::WaitUntil(
            [&] { return m_network->PartnerOf(partnerSession) == param->sessionID; }));
        // The order is fixed: the partner opens with its version, the client replies with its
        // version (53) and its info (49), and then the partner sends its own info. After that the
        // login waits for an authentication command.
        partner.SendVersion();
        const auto version = partner.Read();
        // A failed ASSERT leaves only this helper. The calling test runs on, and its later steps
        // then fail for want of a greeted client.
        ASSERT_TRUE(version);
        EXPECT_EQ(version->GetCommandType(), 53);
        const auto info = partner.Read();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->GetCommandType(), 49);
        partner.SendInfo();
    }

    // Sends a challenge; the client's answer.
    std::shared_ptr<klhelper::BCommand> Challenge(ScriptedPartner& partner,
                                                  const klhelper::ByteArrayTuple& challenge)
    {
        // Parameter 0 carries the challenge; an authentication command without it makes the login
        // fail. The reply may be null, so callers check it before they look into it. This suits
        // only a client that answers at once, as the read waits for its next command.
        klhelper::BCommand command = ScriptedPartner::Authenticate();
        command.AddParam(0, challenge);
        partner.Send(command);
        return partner.Read();
    }

    // The login manager lists a login for as long as it runs, so no entry means that it is over,
    // whether it succeeded or failed. The answer is also true for a session that was never listed,
    // hence the tests ask only after a Connect.
    static bool LoginEnded(const std::shared_ptr<klshared::CConnectParam>& param)
    {
        return klshared::LoginManager::GetInstance()->FindLogin(param->sessionID) == nullptr;
    }

    // The ID that ties the two fakes together: the connect answers with it, and the scripted
    // partner of the test is created for it. With different values the client would wait for a
    // partner that speaks elsewhere.
    static constexpr std::uint32_t kPartnerSession = 0x7A000001;
    std::shared_ptr<NoticeRecordingMainWindow> m_mainWindow =
        std::make_shared<NoticeRecordingMainWindow>();
    kltest::SettingsTestHome m_home;
    std::shared_ptr<FakeNetworkSide> m_network = std::make_shared<FakeNetworkSide>();
    // Needs the network side and is therefore declared after it; being declared before the
    // manager, it is also destroyed after the fixture's reference to the manager.
    kltest::ScopedSessionEndpoint m_scope{m_network};
    std::shared_ptr<kltest::LoginClientSettings> m_settings =
        std::make_shared<kltest::LoginClientSettings>();
    std::shared_ptr<SessionManagerClient> m_manager = std::make_shared<SessionManagerClient>();
    // The result text of the next connect. Change it before calling Connect, as the script reads
    // it when the request arrives.
    std::wstring m_connectResult = L"Success";
    // The partner session the connect answers with.
    std::uint32_t m_partnerSession = kPartnerSession;
    std::shared_ptr<klshared::CPseudoSocket> m_handedOnSocket;
    std::shared_ptr<klshared::CConnectParam> m_handedOnParam;
    // Counts the hand-overs over the whole test, not per login: a second successful login in one
    // test brings it to 2.
    std::atomic<int> m_handedOn{0};
};

// The successful way from end to end: connect, greeting, challenge and SRP, then the hand-over
// with the history entry and the report that follow from it.
TEST_F(CLoginClientTest, TheRightPasswordLogsInAndReachesTheSessionController)
{
    const StoredPassword stored(L"secret");
    ScriptedPartner partner(kPartnerSession);
    // Blanks, tab and newline are put in on purpose: the login has to turn this into 123456789,
    // which is checked in the record and again in the connect command.
    const auto param = Param(L" 123 456\t789\n", 1, L"secret");
    param->partnerName = L"Partner";
    param->partnerText4 = L"Partner's computer";
    // Three different numbers, so that a mix-up of the codes shows in the history line and in the
    // report.
    param->partnerCodes[0] = 11;
    param->partnerCodes[1] = 12;
    param->partnerCodes[2] = 13;
    // The connection history and the signed-in account of the contact list.
    std::mutex historyMutex;
    // One line per call, so the comparison at the end checks the values and also that exactly one
    // entry was added.
    std::vector<std::wstring> history;
    ClientSessionHistoryServices services;
    services.hasEntry = [](std::uint32_t) { return false; };
    services.connectionAdded = [&](std::uint32_t partnerID, std::uint32_t value1,
                                   std::uint32_t flag, std::uint32_t accountID,
                                   const std::wstring& name, const std::wstring& text27,
                                   const std::wstring& text28)
    {
        std::lock_guard<std::mutex> lock(historyMutex);
        history.push_back(std::to_wstring(partnerID) + L" " + std::to_wstring(value1) + L" " +
                          std::to_wstring(flag) + L" " + std::to_wstring(accountID) + L" " + name +
                          L"/" + text27 + L"/" + text28);
    };
    // The numbers 4200 and 99 come back as parameters 1 and 2 of the report command below.
    services.signedInAccount = [] {
        return std::optional<ClientSessionHistoryServices::Account>({4200, 99});
    };
    ClientSessionHistory::Install(services);
    // The installed services refer to the local history and its mutex. This guard is declared
    // after them and so is destroyed before them, also when a failed ASSERT leaves the test early.
    struct Uninstall
    {
        ~Uninstall() { ClientSessionHistory::Install({}); }
    } uninstall;
    std::atomic<std::uint32_t> assigned{0};
    ASSERT_TRUE(m_manager->Connect(param, nullptr, [&](std::uint32_t id) { assigned = id; }));
    EXPECT_EQ(param->partnerIDText, L"123456789");

    GreetClient(partner, param);
    const klhelper::ByteArrayTuple challenge = klencrypt::SRP::CreateSalt();
    const auto answer = Challenge(partner, challenge);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->GetParamUInt(26), std::make_pair(4u, 0u));
    EXPECT_TRUE(
        answer->GetParam(1).ContentEquals(loginclient::ChallengeDigest(challenge, std::wstring())));
    // These two parameters answer for the restore token and the one-time text. This login has
    // neither, so they have to be absent and not merely empty.
    EXPECT_FALSE(answer->HasParam(16));
    EXPECT_FALSE(answer->HasParam(18));
    // True means that the client proved the password to a partner that holds just the verifier and
    // the salt.
    EXPECT_TRUE(partner.RunSRP(stored.verifier, stored.salt, kIdentifier));
    const auto complete = partner.Read();
    ASSERT_TRUE(complete);
    // After SRP the client sends one more command, of type 13 with the value 1 in parameter 0. The
    // partner reads it before the test waits for the hand-over.
    EXPECT_EQ(complete->GetCommandType(), 13);
    EXPECT_EQ(complete->GetParamUInt(0), std::make_pair(4u, 1u));

    ASSERT_TRUE(kltest::WaitUntil([&] { return m_handedOn == 1; }));
    EXPECT_EQ(m_handedOnParam, param);
    EXPECT_EQ(m_handedOnSocket->GetSocketID(), param->sessionID);
    EXPECT_EQ(assigned, param->sessionID);
    // Exactly one connect also shows that a login which succeeds at once makes no second attempt.
    const auto connects = m_network->Of(2, 2);
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].GetParamString(1).second, L"123456789");
    EXPECT_EQ(connects[0].GetParamUInt(252).second, param->sessionID);
    // This test sets 777 nowhere: the login has to store it in the record while it connects. The
    // history line further down starts with the same number.
    EXPECT_EQ(param->outgoing.partnerClientID, 777u);
    // The second argument is the mode of the status: here 1 for the running connect and 0 for a
    // step that was reached, while the failures in the other tests have 2 or 3.
    EXPECT_TRUE(m_network->HasStatus(L"IDS_STATUS_CONNECTTOPARTNER", 1));
    EXPECT_TRUE(m_network->HasStatus(L"IDS_STATUS_SECURITY", 0));
    EXPECT_TRUE(m_network->HasStatus(L"IDS_STATUS_AUTHENTICATED", 0));
    // These commands may follow the hand-over with some delay, so the test waits for them before
    // it indexes into the list.
    ASSERT_TRUE(kltest::WaitUntil([&] { return !m_network->Of(3, 2).empty(); }));
    ASSERT_TRUE(kltest::WaitUntil([&] { return !m_network->Of(23, 2).empty(); }));
    const klhelper::BCommand report = m_network->Of(23, 2)[0];
    EXPECT_EQ(report.GetParamUInt(252).second, param->sessionID);
    EXPECT_EQ(report.GetParamUInt(1), std::make_pair(4u, 4200u));
    EXPECT_EQ(report.GetParamUInt(2), std::make_pair(4u, 99u));
    EXPECT_EQ(report.GetParamUInt(3), std::make_pair(4u, 1u));
    EXPECT_EQ(report.GetParamString(4).second, L"Partner");
    EXPECT_EQ(report.GetParamString(7).second, L"Partner's computer");
    // 13 is the last of the three partner codes, the same number that the history gets as account
    // ID.
    EXPECT_EQ(report.GetParamUInt(8).second, 13u);
    {
        std::lock_guard<std::mutex> lock(historyMutex);
        // Read from left to right: partner client ID 777, the codes 11, 12 and 13 in their order,
        // the partner name, and partnerText4 twice, once for each trailing text.
        EXPECT_EQ(history, std::vector<std::wstring>{
                               L"777 11 12 13 Partner/Partner's computer/Partner's computer"});
    }
    // Handed on: no login end.
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        { return klshared::LoginManager::GetInstance()->FindLogin(param->sessionID) == nullptr; }));
    // Checked once the login has gone from the login manager, so that an end command sent late
    // would still be seen.
    EXPECT_TRUE(m_network->Of(4, 2).empty());
}

// A login that fails has to report its end once, although both the refusal and the closing of its
// session could lead there.
TEST_F(CLoginClientTest, AWrongPasswordIsRejectedAndEndsTheLoginOnce)
{
    const StoredPassword stored(L"secret");
    ScriptedPartner partner(kPartnerSession);
    const auto param = Param(L"123456789", 1, L"guess");
    ASSERT_TRUE(m_manager->Connect(param, nullptr, nullptr));
    GreetClient(partner, param);
    // The client proves "guess" while the verifier was made from "secret", so the SRP run has to
    // fail on the partner's side.
    EXPECT_FALSE(partner.RunSRP(stored.verifier, stored.salt, kIdentifier));
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_network->Of(4, 2).size() == 1; }));
    // Rejected and failed are two different outcomes: rejected stands for a password that did not
    // match, failed for an exchange that broke off, as with the empty challenge in the next test.
    EXPECT_TRUE(m_network->HasStatus(L"IDS_STATUS_AUTHENTICATIONREJECTED", 2));
    EXPECT_FALSE(m_network->HasStatus(L"IDS_STATUS_AUTHENTICATIONFAILED", 2));
    const klhelper::BCommand end = m_network->Of(4, 2)[0];
    EXPECT_EQ(end.GetParamUInt(252).second, param->sessionID);
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        { return klshared::LoginManager::GetInstance()->FindLogin(param->sessionID) == nullptr; }));
    // The wait above proves that one end command came; counting again after the login has gone
    // proves that no second one followed.
    EXPECT_EQ(m_network->Of(4, 2).size(), 1u);
    EXPECT_EQ(m_handedOn, 0);
}

// Both ways of failing have to raise the terminate event for their own session, which then takes
// the login out of the login manager.
TEST_F(CLoginClientTest, AFailedAuthenticationAsksTheSessionManagerToEndItsSession)
{
    const StoredPassword stored(L"secret");
    struct Case
    {
        const char* name;
        const wchar_t* status;
        // The one step in which the cases differ; connect, greeting and checks are shared.
        std::function<void(ScriptedPartner&)> partnerPlays;
    };
    // The first case runs SRP against a verifier of another password, the second sends an
    // authentication command that lacks parameter 0. Their statuses differ, so although the
    // network side keeps the statuses of both cases, neither can pass on the other's.
    const Case cases[] = {
        {"wrong password", L"IDS_STATUS_AUTHENTICATIONREJECTED",
         [&](ScriptedPartner& partner)
         { EXPECT_FALSE(partner.RunSRP(stored.verifier, stored.salt, kIdentifier)); }},
        {"empty challenge", L"IDS_STATUS_AUTHENTICATIONFAILED",
         [](ScriptedPartner& partner) { partner.Send(ScriptedPartner::Authenticate()); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Created anew for each case and before the connect, so it holds the events of this login
        // alone and the count of one is meaningful.
        kltest::EventRecorder events({klshared::EVENT_SESSION_TERMINATE});
        ScriptedPartner partner(kPartnerSession);
        const auto param = Param(L"123456789", 1, L"guess");
        ASSERT_TRUE(m_manager->Connect(param, nullptr, nullptr));
        GreetClient(partner, param);
        c.partnerPlays(partner);

        ASSERT_TRUE(kltest::WaitUntil([&] { return !events.Types().empty(); }));
        const auto raised = events.Take();
        ASSERT_EQ(raised.size(), 1u);
        ASSERT_TRUE(raised[0].second);
        // Entry 1000 of the event holds the session ID as a signed integer; the cast brings it
        // back to the unsigned type of the record.
        EXPECT_EQ(static_cast<std::uint32_t>(raised[0].second->GetInt(1000)), param->sessionID);
        EXPECT_TRUE(m_network->HasStatus(c.status, 2));
        // The session manager ends the login of that session.
        EXPECT_TRUE(kltest::WaitUntil(
            [&] {
                return klshared::LoginManager::GetInstance()->FindLogin(param->sessionID) ==
                       nullptr;
            }));
        EXPECT_EQ(m_handedOn, 0);
    }
}

// All results lead to the same status text and differ in its mode: IdNotFound and a TimeoutBlock
// followed by a number give 2, while KeepAliveLost and a text the login does not know give 3.
TEST_F(CLoginClientTest, ConnectResultsBecomeTheirStatus)
{
    const struct
    {
        const wchar_t* result;
        std::uint32_t mode;
    } cases[] = {
        {L"IdNotFound", 2}, {L"KeepAliveLost", 3}, {L"TimeoutBlock 30", 2}, {L"whatever", 3}};
    for (const auto& c : cases)
    {
        // Narrowing character by character loses nothing here, as the result texts are plain
        // ASCII.
        SCOPED_TRACE(std::string(c.result, c.result + std::wcslen(c.result)));
        m_connectResult = c.result;
        // The network side keeps the statuses of the earlier rows, which carry the same text.
        // Requiring more than this count makes sure that the last status belongs to the current
        // login.
        const std::size_t before = m_network->Statuses().size();
        const auto param = Param(L"123456789", 1, L"x");
        ASSERT_TRUE(m_manager->Connect(param, nullptr, nullptr));
        ASSERT_TRUE(kltest::WaitUntil(
            [&]
            {
                const auto statuses = m_network->Statuses();
                return statuses.size() > before &&
                       statuses.back() ==
                           std::make_pair(std::wstring(L"IDS_NO_CONNECTION_ERROR"), c.mode);
            }));
        // The login shows this status on its successful way, so its absence tells that it stopped
        // at the connect.
        EXPECT_FALSE(m_network->HasStatus(L"IDS_STATUS_SECURITY", 0));
    }
}

// The reasons not taken and process gone give the same status in both phases. Any other reason in
// the table falls back to the status of the phase: protocol error before the version exchange,
// authentication failed after the greeting.
TEST_F(CLoginClientTest, ASessionThePartnerEndsDuringTheLoginSaysWhetherItCouldNotTakeIt)
{
    using namespace klhelper::sessionend;
    // The partner's end reason, as the network side's end notice left it on
    // the socket (0: this side ended it, or the link broke), before the
    // version exchange or while the login waits for the partner's challenge.
    const struct
    {
        bool greeted;
        std::uint32_t partnerEndReason;
        const wchar_t* status;
    } cases[] = {{false, kReasonNotTaken, L"IDS_PARTNER_SESSION_NOT_TAKEN"},
                 {false, kReasonProcessGone, L"IDS_PARTNER_SESSION_NOT_TAKEN"},
                 {false, 0, L"IDS_CONNECT_PROTOCOL_ERROR"},
                 {false, kReasonTimeout, L"IDS_CONNECT_PROTOCOL_ERROR"},
                 {true, kReasonNotTaken, L"IDS_PARTNER_SESSION_NOT_TAKEN"},
                 {true, kReasonProcessGone, L"IDS_PARTNER_SESSION_NOT_TAKEN"},
                 {true, 0, L"IDS_STATUS_AUTHENTICATIONFAILED"},
                 {true, kReasonKicked, L"IDS_STATUS_AUTHENTICATIONFAILED"}};
    // Each row gets a partner session of its own, 0x7A000001, 0x7A000002 and so on, so that the
    // wait for the session cannot be met by the previous row.
    std::uint32_t partnerSession = kPartnerSession;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.greeted ? "greeted, " : "") << c.partnerEndReason);
        ScriptedPartner partner(partnerSession);
        const auto param = Param(L"123456789", 1, L"secret");
        // Set before Connect, because the connect script reads it when the request arrives.
        m_partnerSession = partnerSession;
        ASSERT_TRUE(m_manager->Connect(param, nullptr, nullptr));
        if (c.greeted)
        {
            GreetClient(partner, param, partnerSession);
        }
        else
        {
            // Even without a greeting the session has to be built first, or there would be no
            // socket to find and close below.
            ASSERT_TRUE(kltest::WaitUntil(
                [&] { return m_network->PartnerOf(partnerSession) == param->sessionID; }));
        }
        const auto socket = klshared::CPseudoSocket::Find(param->sessionID);
        ASSERT_TRUE(socket);
        // The reason has to be on the socket before it closes: the close ends the login's wait,
        // and the login then picks its status by the reason.
        socket->SetPartnerEndReason(c.partnerEndReason);
        socket->Close(false);
        // Only after its end has the login sent its final status, which makes the last entry of
        // the list the one to compare.
        ASSERT_TRUE(kltest::WaitUntil([&] { return LoginEnded(param); }));
        const auto statuses = m_network->Statuses();
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.back(), std::make_pair(std::wstring(c.status), std::uint32_t{2}));
        ++partnerSession;
    }
}

// The password prompt that is open when the session ends goes by itself:
// the login says why it ended rather than waiting for the user, and counts
// no cancel.
TEST_F(CLoginClientTest, ThePasswordPromptGoesWhenTheSessionEndsWhileItIsOpen)
{
    const struct
    {
        std::uint32_t partnerEndReason;
        const wchar_t* status;
    } cases[] = {{klhelper::sessionend::kReasonProcessGone, L"IDS_PARTNER_SESSION_NOT_TAKEN"},
                 {0, L"IDS_STATUS_AUTHENTICATIONFAILED"}};
    // Raised by the prompt on the login's side while the test polls it. It is declared before the
    // installed prompt, which refers to it, and so outlives it.
    std::atomic<int> asked{0};
    const kltest::InstalledPasswordPrompt prompt(
        [&asked](PasswordDialogStatus&, const PasswordPrompt::Stopped& stopped)
        {
            ++asked;
            // As the dialog does: open until answered or given up.
            while (!stopped())
            {
                // Short pauses keep the loop from spinning and still let the prompt notice the end
                // of the session within a few milliseconds.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return false;
        });
    std::uint32_t partnerSession = kPartnerSession;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.partnerEndReason);
        asked = 0;
        ScriptedPartner partner(partnerSession);
        // With no password in the record and a cache emptied by the fixture, the login has to ask
        // as soon as the challenge arrives.
        const auto param = Param(L"123456789", 1, L"");
        m_partnerSession = partnerSession;
        ASSERT_TRUE(m_manager->Connect(param, nullptr, nullptr));
        GreetClient(partner, param, partnerSession);
        // Built by hand instead of through Challenge(): that helper would wait for a reply, and
        // the client sends none while its prompt is open.
        klhelper::BCommand challenge = ScriptedPartner::Authenticate();
        challenge.AddParam(0, klencrypt::SRP::CreateSalt());
        partner.Send(challenge);
        // The session may be closed only after the prompt has opened; closed earlier, the login
        // would end in its wait for the challenge, which the previous test covers.
        ASSERT_TRUE(kltest::WaitUntil([&] { return asked.load() == 1; }));
        const auto socket = klshared::CPseudoSocket::Find(param->sessionID);
        ASSERT_TRUE(socket);
        socket->SetPartnerEndReason(c.partnerEndReason);
        socket->Close(false);
        ASSERT_TRUE(kltest::WaitUntil([&] { return LoginEnded(param); }));
        const auto statuses = m_network->Statuses();
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.back(), std::make_pair(std::wstring(c.status), std::uint32_t{2}));
        // The prompt came back with false here as well, yet the login has to report the ended
        // session and not a cancel by the user.
        EXPECT_FALSE(m_network->HasStatus(L"IDS_STATUS_AUTHENTICATIONCANCELED", 2));
        ++partnerSession;
    }
}

TEST_F(CLoginClientTest, AnIpcTimeOutOfTheConnectIsAnUnknownReasonWithoutConnection)
{
    // Replaces the fixture's script. The answer has no result text at all, and the login treats it
    // like a text it does not know, with mode 3.
    m_network->SetConnectScript(
        [](const klhelper::BCommand&)
        {
            FakeNetworkSide::ConnectAnswer answer;
            answer.kind = FakeNetworkSide::ConnectAnswer::TimeOut;
            return answer;
        });
    ASSERT_TRUE(m_manager->Connect(Param(L"123456789", 1, L"x"), nullptr, nullptr));
    ASSERT_TRUE(
        kltest::WaitUntil([&] { return m_network->HasStatus(L"IDS_NO_CONNECTION_ERROR", 3); }));
}

TEST_F(CLoginClientTest, AConnectErrorShowsItsBoxOnlyWhileTheMainWindowExists)
{
    m_connectResult = L"IdNotFound";
    const auto param = Param(L"123456789", 1, L"x");
    ASSERT_TRUE(m_manager->Connect(param, nullptr, nullptr));
    // Of(4, 1) is the message box, whereas Of(4, 2) in other tests is the end of a login: the same
    // command number means different things depending on the second argument.
    ASSERT_TRUE(kltest::WaitUntil([&] { return !m_network->Of(4, 1).empty(); }));
    ASSERT_TRUE(kltest::WaitUntil([&] { return LoginEnded(param); }));
    const auto boxes = m_network->Of(4, 1);
    ASSERT_EQ(boxes.size(), 1u);
    const klhelper::BCommand& box = boxes[0];
    EXPECT_EQ(box.GetParamString(18).second, L"IDS_UNABLE_TO_CONNECT");
    EXPECT_EQ(box.GetParamString(19).second, L"IDS_NO_CONNECTION_ERROR");
    // Not modal: the login thread goes on at once.
    EXPECT_NE(box.GetParamBool(1), std::make_pair(1u, true));
    // The box says what the status line says.
    std::vector<std::wstring> arguments;
    // In these status commands parameter 1 is the text ID and parameter 3 its argument; the
    // argument of the error is collected to compare it with the box.
    for (const klhelper::BCommand& status : m_network->Of(7, 1))
    {
        if (status.GetParamString(1).second == L"IDS_NO_CONNECTION_ERROR")
        {
            arguments.push_back(status.GetParamString(3).second);
        }
    }
    // One status with a text that is not empty: without these two checks the comparison below
    // could succeed on two empty lists or blank arguments.
    ASSERT_EQ(arguments.size(), 1u);
    EXPECT_FALSE(arguments[0].empty());
    EXPECT_EQ(box.GetParamVectorOfString(20).second, arguments);

    // While the interface shuts down there is nobody to tell.
    SetMainWindow(nullptr);
    // Statuses of the first login stay recorded, its error included, so the check at the end
    // starts from this index.
    const std::size_t statusesBefore = m_network->Statuses().size();
    const auto unseen = Param(L"123456789", 1, L"x");
    ASSERT_TRUE(m_manager->Connect(unseen, nullptr, nullptr));
    // Two, because the first login's connect is still in the list. The wait proves that the second
    // login really got as far as its connect error before the test looks for what is missing.
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_network->Of(2, 2).size() == 2; }));
    // That something was not shown can be judged only once the login has ended and can send no
    // more.
    ASSERT_TRUE(kltest::WaitUntil([&] { return LoginEnded(unseen); }));
    EXPECT_EQ(m_network->Of(4, 1).size(), 1u);
    const auto statuses = m_network->Statuses();
    for (std::size_t i = statusesBefore; i < statuses.size(); ++i)
    {
        // Without a main window the status line is left out too, not just the box.
        EXPECT_NE(statuses[i].first, L"IDS_NO_CONNECTION_ERROR");
    }
}

TEST_F(CLoginClientTest, APartnerThatRestartsElevatedIsRetriedEveryThreeSecondsForThirtySeconds)
{
    ScriptedPartner partner(kPartnerSession);
    const auto param = Param(L"123456789", 1, L"secret");
    // A clock made for the test, in milliseconds. Only the pause function moves it, so the thirty
    // seconds pass without real waiting.
    std::atomic<std::uint64_t> now{1000000};
    std::atomic<int> sleeps{0};
    std::atomic<int> connects{0};
    m_network->SetConnectScript(
        [&](const klhelper::BCommand&)
        {
            FakeNetworkSide::ConnectAnswer answer;
            answer.partnerSessionID = kPartnerSession;
            // The first attempt reaches the partner, every later one finds it
            // still restarting.
            answer.result = connects++ == 0 ? L"Success" : L"ConnectFailed";
            return answer;
        });
    // Created directly and not through the manager's Connect, because the retry timing has to be
    // replaced before the login starts.
    const auto client = CLoginClient::Create(m_manager, param, m_settings);
    // The first function is the clock, the second the pause. The pause moves the clock by its own
    // length, so the login's time limit is reached after a fixed number of rounds.
    client->SetRetryTiming({[&] { return now.load(); },
                            [&](std::chrono::milliseconds pause)
                            {
                                EXPECT_EQ(pause.count(), 3000);
                                ++sleeps;
                                now += static_cast<std::uint64_t>(pause.count());
                                return true;
                            }});
    ASSERT_TRUE(client->Connect(nullptr));
    GreetClient(partner, param);
    // An authentication command that carries the restart mark instead of a challenge sends the
    // login into its retry loop.
    klhelper::BCommand restart = ScriptedPartner::Authenticate();
    klshared::login::AddBool(restart, klshared::login::auth::kRestartsElevated, true);
    partner.Send(restart);
    // Mode 2 marks the final failure. Once it is there the loop has ended, and the counters below
    // no longer change.
    ASSERT_TRUE(
        kltest::WaitUntil([&] { return m_network->HasStatus(L"IDS_NO_CONNECTION_ERROR", 2); }));
    EXPECT_TRUE(m_network->HasStatus(L"IDS_RESTART_ELEVATED", 1));
    // One pause after the restart, then attempts 3 s apart until 30 s have
    // passed since the restart: the attempts at 3, 6, ... 30 s and one more.
    EXPECT_EQ(connects, 1 + 11);
    // Eleven pauses of 3000 ms take the clock from 1000000 to 1033000. At 30 s the limit does not
    // yet count as passed, so a further pause follows and the last attempt falls on 33 s.
    EXPECT_EQ(sleeps, 1 + 10);
    client->Stop();
}

TEST_F(CLoginClientTest, StopEndsTheOnlineWaitSilentlyAndModeSevenNeverLogsIn)
{
    // Keeps the login in its wait for the online state, so that Stop meets it before it has sent a
    // connect.
    m_settings->Set(L"Is_Logged_In", false);
    const auto param = Param(L"123456789", 1, L"x");
    const auto client = CLoginClient::Create(m_manager, param, m_settings);
    ASSERT_TRUE(client->Connect(nullptr));
    // Counted after Connect, so what the start itself reported is not held against Stop.
    const std::size_t statuses = m_network->Statuses().size();
    client->Stop();
    EXPECT_TRUE(m_network->Of(2, 2).empty());
    EXPECT_EQ(m_network->Statuses().size(), statuses);

    // Mode 7 and an empty partner ID are both refused at once: Connect returns false, and no
    // connect command goes out for either.
    EXPECT_FALSE(m_manager->Connect(Param(L"123456789", 7, L"x"), nullptr, nullptr));
    EXPECT_FALSE(m_manager->Connect(Param(L"", 1, L"x"), nullptr, nullptr));
    EXPECT_TRUE(m_network->HasStatus(L"IDS_STATUS_CONNECTIONFAILED", 2));
    EXPECT_TRUE(m_network->Of(2, 2).empty());
}

// A machine that never goes online (no server reachable) cannot host or
// join a meeting, nor reach a partner by ID: past the online wait the
// login says that no server is available, and sends no connect.
TEST_F(CLoginClientTest, ALoginByIdThatNeverGoesOnlineFailsWithNoServer)
{
    m_settings->Set(L"Is_Logged_In", false);
    // A new meeting and a numeric ID both depend on the online state and have to end with the same
    // message.
    const struct
    {
        std::wstring partner;
        std::uint32_t mode;
    } cases[] = {{klhelper::MeetingIdentifier::kNewMeetingText, 9}, {L"123456789", 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(c.partner));
        std::mutex mutex;
        std::vector<std::pair<std::wstring, std::wstring>> failures;
        // Reports failures from the login's side, hence the mutex. The watch is declared after the
        // mutex and the list it writes to, so it goes before them.
        connecterrors::ConnectFailureWatch watch(
            [&](const std::wstring& partnerID, const connecterrors::ConnectError& error)
            {
                std::lock_guard<std::mutex> lock(mutex);
                failures.emplace_back(partnerID, error.messageId);
            });
        const auto param = Param(c.partner, c.mode, L"x");
        const auto client = CLoginClient::Create(m_manager, param, m_settings);
        // Shortens the wait for the online state to 50 ms, so that the test sees it run out
        // quickly.
        client->SetOnlineWait(std::chrono::milliseconds(50));
        ASSERT_TRUE(client->Connect(nullptr));
        ASSERT_TRUE(kltest::WaitUntil(
            [&]
            {
                std::lock_guard<std::mutex> lock(mutex);
                return !failures.empty();
            }));
        // Stopped before the list is compared, so that the expected single entry is the final
        // count.
        client->Stop();
        std::lock_guard<std::mutex> lock(mutex);
        // Compared with the ID in the record and not with the table's text, since the login may
        // rewrite the ID, as it does when it removes blanks.
        EXPECT_EQ(failures, (std::vector<std::pair<std::wstring, std::wstring>>{
                                {param->partnerIDText, L"IDS_STATUS_MSG_NOROUTE_NoServer"}}));
        EXPECT_TRUE(m_network->Of(2, 2).empty());
    }
}

TEST_F(CLoginClientTest, ALoginOfAnAddressDoesNotWaitForTheOnlineState)
{
    // Being offline is what separates the two logins: the address has to send its connect anyway,
    // the numeric ID has to wait.
    m_settings->Set(L"Is_Logged_In", false);
    m_connectResult = L"ConnectFailed";
    ASSERT_TRUE(m_manager->Connect(Param(L"192.168.1.5", 1, L"x"), nullptr, nullptr));
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_network->Of(2, 2).size() == 1; }));

    // A numeric ID goes on once the machine is online.
    ASSERT_TRUE(m_manager->Connect(Param(L"123456789", 1, L"x"), nullptr, nullptr));
    // Changed while the second login is under way; its connect then brings the count to 2, the
    // address login having made the first.
    m_settings->Set(L"Is_Logged_In", true);
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_network->Of(2, 2).size() == 2; }));
}

// The ID 12345 alone makes the login a test connection: the parameter is built as for any partner,
// and the login sets the mark itself.
TEST_F(CLoginClientTest, TheTestIdConnectsAsATestConnectionWithoutPassword)
{
    ScriptedPartner partner(kPartnerSession);
    const auto param = Param(L"12345", 1, L"typed");
    ASSERT_TRUE(m_manager->Connect(param, nullptr, nullptr));
    GreetClient(partner, param);
    EXPECT_TRUE(param->testConnection);
    // Session value 59 = 1 went to the network side.
    bool marked = false;
    // Other session values may be sent as well, so the loop looks for number 59 among all of them
    // instead of expecting a position.
    for (const klhelper::BCommand& value : m_network->Of(13, 2))
    {
        marked = marked || value.GetParamUInt(1).second == 59;
    }
    EXPECT_TRUE(marked);
    // The password taken into the record is cleared before authentication.
    ASSERT_TRUE(Challenge(partner, klencrypt::SRP::CreateSalt()));
    // Read only after the client has answered the challenge, as by then the login is past the
    // point where it clears the password.
    EXPECT_TRUE(param->password.empty());
}

TEST_F(CLoginClientTest, RestoreAndOneTimeResponsesCoverTheirSecrets)
{
    // The setting is a number, but the digest is made over its decimal text, hence the string
    // 31337 in the check below.
    m_settings->Set(L"Restore_Session_Token", 31337);
    ScriptedPartner partner(kPartnerSession);
    const auto param = Param(L"123456789", 1, L"");
    // The mark makes the login answer for the restore token in parameter 16, and the text is
    // answered for in parameter 18. No restoreValue is set, so the token comes from the settings.
    param->outgoing.restoreMark = true;
    param->outgoing.restoreText = L"one-time";
    ASSERT_TRUE(m_manager->Connect(param, nullptr, nullptr));
    GreetClient(partner, param);
    const klhelper::ByteArrayTuple challenge = klencrypt::SRP::CreateSalt();
    const auto answer = Challenge(partner, challenge);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(
        answer->GetParam(16).ContentEquals(loginclient::ChallengeDigest(challenge, L"31337")));
    EXPECT_TRUE(
        answer->GetParam(18).ContentEquals(loginclient::ChallengeDigest(challenge, L"one-time")));
    // Both are used once.
    const auto again = Challenge(partner, challenge);
    ASSERT_TRUE(again);
    // The same challenge was sent again, so the parameters are missing because their secrets were
    // used up and not because of the input.
    EXPECT_FALSE(again->HasParam(16));
    EXPECT_FALSE(again->HasParam(18));
}

TEST_F(CLoginClientTest, ARestoredSessionProvesTheTokenItsPartnerAnnounced)
{
    // The stored token is this machine's own; the partner checks the one it
    // announced before it went away.
    m_settings->Set(L"Restore_Session_Token", 31337);
    ScriptedPartner partner(kPartnerSession);
    const auto param = Param(L"123456789", 1, L"");
    param->outgoing.restoreMark = true;
    // A value in the record goes before the stored setting: the digest has to be made over 4242,
    // and one over 31337 would fail the check.
    param->outgoing.restoreValue = 4242;
    ASSERT_TRUE(m_manager->Connect(param, nullptr, nullptr));
    GreetClient(partner, param);
    const klhelper::ByteArrayTuple challenge = klencrypt::SRP::CreateSalt();
    const auto answer = Challenge(partner, challenge);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(
        answer->GetParam(16).ContentEquals(loginclient::ChallengeDigest(challenge, L"4242")));
}

TEST_F(CLoginClientTest, ASecondConnectionToThePartnerUsesTheCachedPassword)
{
    m_settings->Set(L"CachePasswords", true);
    const StoredPassword stored(L"secret");
    {
        // The inner block ends this partner before the next one is created for the same session
        // ID.
        ScriptedPartner partner(kPartnerSession);
        const auto param = Param(L"123456789", 1, L"secret");
        ASSERT_TRUE(m_manager->Connect(param, nullptr, nullptr));
        GreetClient(partner, param);
        ASSERT_TRUE(partner.RunSRP(stored.verifier, stored.salt, kIdentifier));
        // The second login may start only after the first has succeeded, or there might be no
        // password for it to find.
        ASSERT_TRUE(kltest::WaitUntil([&] { return m_handedOn == 1; }));
    }
    ScriptedPartner partner(kPartnerSession);
    const auto param = Param(L"123456789", 1, L"");
    ASSERT_TRUE(m_manager->Connect(param, nullptr, nullptr));
    GreetClient(partner, param);
    // The record has no password and the test installs no prompt, so the proof can succeed only
    // with the password kept from the first login.
    EXPECT_TRUE(partner.RunSRP(stored.verifier, stored.salt, kIdentifier));
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_handedOn == 2; }));

    // Turning the cache off empties it.
    m_settings->Set(L"CachePasswords", false);
    // The lookup itself has to respect the setting: no login runs between the change and this
    // call.
    EXPECT_EQ(PasswordCache::Find(L"123456789"), nullptr);
}

// Two logins of one quick-access group, each to a partner of its own.
class QuickAccessGroupTest : public CLoginClientTest
{
protected:
    static constexpr std::uint32_t kSecondPartnerSession = 0x7A000002;
    static constexpr std::int32_t kGroup = 7;

    // Takes over from the script of the base fixture, so m_connectResult and m_partnerSession have
    // no effect in these tests.
    QuickAccessGroupTest()
    {
        m_network->SetConnectScript(
            [](const klhelper::BCommand& connect)
            {
                FakeNetworkSide::ConnectAnswer answer;
                // Parameter 1 is the partner ID: 111111111 gets the first session and any other ID
                // the second, which lets two logins run side by side with separate partners.
                answer.partnerSessionID = connect.GetParamString(1).second == L"111111111"
                                              ? kPartnerSession
                                              : kSecondPartnerSession;
                return answer;
            });
    }

    // Flag and key together put a login into a group. The name contains the ID, so a notice shows
    // which login it came from.
    std::shared_ptr<klshared::CConnectParam> GroupParam(const std::wstring& id, std::uint32_t mode,
                                                        std::int32_t group)
    {
        auto param = Param(id, mode, L"secret");
        param->partnerName = L"Name of " + id;
        param->accessKeyFlag = true;
        param->accessKey = group;
        return param;
    }

    // Answers with a rejection reason where a challenge would be expected, so the login ends
    // without any password exchange.
    static void Reject(ScriptedPartner& partner)
    {
        klhelper::BCommand rejection = ScriptedPartner::Authenticate();
        rejection.AddParamUInt(klshared::login::auth::kRejectionReason, 4);
        partner.Send(rejection);
    }
};

TEST_F(QuickAccessGroupTest, ARejectedQuickAccessIsNoticedOnceByTheLastLoginOfItsGroup)
{
    const struct
    {
        std::uint32_t mode;
        const wchar_t* text;
    } cases[] = {{1, L"IDS_QUICK_ACCESS_RC_REJECTED"}, {5, L"IDS_QUICK_ACCESS_REJECTED"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // The main window keeps its notices over both rows, so each row counts from where it
        // began.
        const std::size_t before = m_mainWindow->Notices().size();
        ScriptedPartner first(kPartnerSession);
        ScriptedPartner second(kSecondPartnerSession);
        const auto firstParam = GroupParam(L"111111111", c.mode, kGroup);
        const auto secondParam = GroupParam(L"222222222", c.mode, kGroup);
        // Both logins have to be running before the first rejection; otherwise the first would be
        // the last of its group and would show the notice itself.
        ASSERT_TRUE(m_manager->Connect(firstParam, nullptr, nullptr));
        ASSERT_TRUE(m_manager->Connect(secondParam, nullptr, nullptr));
        GreetClient(first, firstParam);
        GreetClient(second, secondParam, kSecondPartnerSession);

        // The other login of the group still runs: it will tell the user.
        Reject(first);
        ASSERT_TRUE(kltest::WaitUntil([&] { return LoginEnded(firstParam); }));
        EXPECT_EQ(m_mainWindow->Notices().size(), before);
        // The status belongs to each login and comes at once; just the notice is held back for the
        // group. Its text stays the same in both modes, while the notice has a text for each.
        EXPECT_TRUE(m_network->HasStatus(L"IDS_QUICK_ACCESS_REJECTED", 2));

        Reject(second);
        ASSERT_TRUE(kltest::WaitUntil([&] { return LoginEnded(secondParam); }));
        const auto notices = m_mainWindow->Notices();
        ASSERT_EQ(notices.size(), before + 1);
        const TrayNotificationData& notice = notices.back();
        EXPECT_EQ(notice.text, TranslateStringID(c.text));
        // The notice carries the name of the login that ended last, not of the one rejected first.
        EXPECT_EQ(notice.infoTitle, L"Name of 222222222");
        EXPECT_EQ(notice.timeoutMilliseconds, 20000u);
        // Tests one bit, so other flags may be set beside it; the state below is compared as a
        // whole.
        EXPECT_NE(notice.flags & TrayNotification::kFlagAndStateFlag, 0u);
        EXPECT_EQ(notice.state, TrayNotification::kFlagAndStateState);
    }
}

TEST_F(QuickAccessGroupTest, AfterOneLoginOfTheGroupGotInARejectionBringsNoNotice)
{
    ScriptedPartner first(kPartnerSession);
    ScriptedPartner second(kSecondPartnerSession);
    const auto firstParam = GroupParam(L"111111111", 1, kGroup);
    const auto secondParam = GroupParam(L"222222222", 1, kGroup);
    ASSERT_TRUE(m_manager->Connect(firstParam, nullptr, nullptr));
    ASSERT_TRUE(m_manager->Connect(secondParam, nullptr, nullptr));
    GreetClient(first, firstParam);
    GreetClient(second, secondParam, kSecondPartnerSession);

    // A result of 1 lets the client in without SRP, which is enough here, as the test is about the
    // group and not about the password.
    klhelper::BCommand accepted = ScriptedPartner::Authenticate();
    accepted.AddParamUInt(klshared::login::auth::kResult, 1);
    first.Send(accepted);
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_handedOn == 1; }));
    // The first login is gone before the second is rejected. The second is then the last of its
    // group and would show a notice, had the first not got in.
    ASSERT_TRUE(kltest::WaitUntil([&] { return LoginEnded(firstParam); }));

    Reject(second);
    ASSERT_TRUE(kltest::WaitUntil([&] { return LoginEnded(secondParam); }));
    EXPECT_TRUE(m_network->HasStatus(L"IDS_QUICK_ACCESS_REJECTED", 2));
    EXPECT_TRUE(m_mainWindow->Notices().empty());
}

TEST_F(QuickAccessGroupTest, ALoginOfAnotherGroupOrOfNoneIsNoticedOnItsOwn)
{
    const struct
    {
        const char* name;
        bool inGroup;
        std::int32_t group;
    } cases[] = {{"another group", true, kGroup + 1}, {"no group", false, kGroup}};
    // The first row uses group 8 instead of 7. The second keeps the number 7 but clears the flag,
    // which shows that the number alone does not make a login a member.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::size_t before = m_mainWindow->Notices().size();
        ScriptedPartner first(kPartnerSession);
        ScriptedPartner second(kSecondPartnerSession);
        const auto firstParam = GroupParam(L"111111111", 1, kGroup);
        const auto secondParam = GroupParam(L"222222222", 1, c.group);
        // GroupParam sets the flag in any case, so it is overridden here, before the login starts.
        secondParam->accessKeyFlag = c.inGroup;
        ASSERT_TRUE(m_manager->Connect(firstParam, nullptr, nullptr));
        ASSERT_TRUE(m_manager->Connect(secondParam, nullptr, nullptr));
        GreetClient(first, firstParam);
        GreetClient(second, secondParam, kSecondPartnerSession);

        // The second goes first while the other login still runs. In a shared group this would
        // hold the notice back, so a notice now proves that the two are separate.
        Reject(second);
        ASSERT_TRUE(kltest::WaitUntil([&] { return LoginEnded(secondParam); }));
        EXPECT_EQ(m_mainWindow->Notices().size(), before + 1);
        Reject(first);
        ASSERT_TRUE(kltest::WaitUntil([&] { return LoginEnded(firstParam); }));
        EXPECT_EQ(m_mainWindow->Notices().size(), before + 2);
    }
}

// The waiting room the edition layer would create: records its text, flag,
// showings and the state it was released with.
class RecordingInfoWindow : public CInstantSupportInfoWindow
{
public:
    // Kept outside the window and shared with it, because the tests read the values after the
    // window has been destroyed.
    struct Record
    {
        std::atomic<int> created{0};
        std::atomic<int> shown{0};
        std::atomic<int> released{0};
        std::wstring text;
        bool useStandardText = false;
        // Starts as true, so that a false read after the release can only come from the window's
        // destructor.
        bool stateAtRelease = true;
    };
    RecordingInfoWindow(std::shared_ptr<Record> record, const std::wstring& text, bool flag)
        : m_record(std::move(record))
    {
        m_text = text;
        m_useStandardText = flag;
        m_record->text = text;
        m_record->useStandardText = flag;
        // Counted after text and flag are stored, so whoever sees the counter raised finds both
        // filled in.
        ++m_record->created;
    }
    ~RecordingInfoWindow() override
    {
        // The base part still exists while this destructor runs, so its state can be asked one
        // last time.
        m_record->stateAtRelease = GetState();
        ++m_record->released;
    }
    void Show(std::uint64_t value) override
    {
        EXPECT_EQ(value, 0u);
        ++m_record->shown;
    }

private:
    std::shared_ptr<Record> m_record;
};

class CLoginClientWaitingRoomTest : public CLoginClientTest
{
protected:
    CLoginClientWaitingRoomTest()
    {
        // The factory captures the record and not the fixture, so each window shares ownership of
        // the record and does not depend on the fixture's lifetime.
        const auto record = m_window;
        CInstantSupportInfoWindow::SetFactory(
            [record](const std::wstring& text, bool flag)
            { return std::make_shared<RecordingInfoWindow>(record, text, flag); });
    }
    // The factory is static and would otherwise go on creating recording windows in later tests.
    // This destructor runs before that of the base fixture.
    ~CLoginClientWaitingRoomTest() override { CInstantSupportInfoWindow::SetFactory(nullptr); }

    // A login of an instant-support session whose partner never answers.
    std::shared_ptr<CLoginClient> Start(std::uint32_t mode, std::uint32_t flags)
    {
        const auto param = Param(L"123456789", mode, L"x");
        param->outgoing.instantSupportFlags = flags;
        param->outgoing.waitingRoomText = L"Your supporter comes soon";
        auto client = CLoginClient::Create(m_manager, param, m_settings);
        // Has to happen before Connect, so that the login sets its timer on the manual source and
        // not on real time.
        client->SetWaitingRoomTimers(m_timers);
        // One test may call this several times; the wait therefore looks for one connect more than
        // before, not for a fixed number.
        const std::size_t connects = m_network->Of(2, 2).size();
        // EXPECT and not ASSERT, since a fatal assertion can be used only in functions that return
        // void.
        EXPECT_TRUE(client->Connect(nullptr));
        EXPECT_TRUE(kltest::WaitUntil([&] { return m_network->Of(2, 2).size() == connects + 1; }));
        return client;
    }

    // Time moves only through Advance, so the tests can stop one millisecond short of the limit.
    std::shared_ptr<kltest::ManualTimerSource> m_timers =
        std::make_shared<kltest::ManualTimerSource>();
    std::shared_ptr<RecordingInfoWindow::Record> m_window =
        std::make_shared<RecordingInfoWindow::Record>();
};

TEST_F(CLoginClientWaitingRoomTest, AWaitingRoomShowsAfterTwoSecondsAndClosesWithTheLogin)
{
    const auto client =
        Start(1, klshared::InstantSupportShowWaitingRoom | klshared::InstantSupportWithPassword);
    // The timer is set on the login's side after the connect. Advancing earlier would move the
    // time before the timer exists, and the two seconds would then start late.
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_timers->Pending() == 1; }));
    // 1999 ms and then 1 ms more make exactly 2000: the room must not open before the limit and
    // has to be there when it is reached.
    m_timers->Advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(m_window->created, 0);
    m_timers->Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(m_window->created, 1);
    EXPECT_EQ(m_window->shown, 1);
    EXPECT_EQ(m_window->text, L"Your supporter comes soon");
    EXPECT_FALSE(m_window->useStandardText);
    EXPECT_NE(client->GetWaitingRoom(), nullptr);

    client->Stop();
    EXPECT_EQ(client->GetWaitingRoom(), nullptr);
    // One release shows that the client let go of its last reference in Stop, as the test itself
    // keeps none.
    EXPECT_EQ(m_window->released, 1);
    EXPECT_FALSE(m_window->stateAtRelease) << "the login did not hand a session over";
}

// Two rows must not set the timer at all; in the other two it is set and then taken away by the
// cancel or by the stop.
TEST_F(CLoginClientWaitingRoomTest, NoWaitingRoomWhenNotAskedForCancelledOrAlreadyEnded)
{
    struct Case
    {
        const char* name;
        std::uint32_t mode;
        std::uint32_t flags;
        bool cancel;
        bool stop;
    };
    const Case cases[] = {
        {"flag not set", 1, klshared::InstantSupportWithPassword, false, false},
        {"mode 5", 5, klshared::InstantSupportShowWaitingRoom, false, false},
        {"session connected first", 1, klshared::InstantSupportShowWaitingRoom, true, false},
        {"login stopped first", 1, klshared::InstantSupportShowWaitingRoom, false, true},
    };
    for (const Case& c : cases)
    {
        const auto client = Start(c.mode, c.flags);
        // The bitwise test binds tighter than the logical one, so this reads as flag set and mode
        // not 5. The wait is limited to rows that set a timer, as it would run out in the others.
        if (c.flags & klshared::InstantSupportShowWaitingRoom && c.mode != 5)
        {
            ASSERT_TRUE(kltest::WaitUntil([&] { return m_timers->Pending() == 1; })) << c.name;
        }
        if (c.cancel)
        {
            client->CancelWaitingRoomTimer();
        }
        if (c.stop)
        {
            client->Stop();
        }
        // Five times the usual delay, so a timer that was left over would certainly fire.
        m_timers->Advance(std::chrono::seconds(10));
        EXPECT_EQ(m_window->created, 0) << c.name;
        EXPECT_EQ(client->GetWaitingRoom(), nullptr) << c.name;
        // Stops the last row's login a second time, so Stop has to tolerate being called again.
        client->Stop();
        // A timer left behind would also disturb the next row, which waits for exactly one pending
        // timer.
        EXPECT_EQ(m_timers->Pending(), 0u) << c.name;
    }
}

TEST_F(CLoginClientWaitingRoomTest, WithoutAnInstalledFactoryTheTimerShowsNothing)
{
    // Undoes what the fixture installed. The timer is still set and fires, but it gets no window,
    // and the client has to cope with that.
    CInstantSupportInfoWindow::SetFactory(nullptr);
    const auto client = Start(1, klshared::InstantSupportShowWaitingRoom);
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_timers->Pending() == 1; }));
    m_timers->Advance(std::chrono::seconds(2));
    EXPECT_EQ(client->GetWaitingRoom(), nullptr);
    client->Stop();
}

}  // namespace
}  // namespace klgui
