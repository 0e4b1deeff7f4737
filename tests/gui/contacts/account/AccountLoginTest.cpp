// The account's login run: against the loopback servers' account service
// (answering through the scripted sender), against an SRP server half
// written in python, and against answers a forged or broken server sends.
#include "gui/contacts/account/AccountLogin.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "crypto/account/SRP.h"
#include "gui/contacts/account/AccountLoginCommands.h"
#include "gui/contacts/account/LoginKey.h"
#include "gui/contacts/account/requests/ServerErrorTexts.h"
#include "settings/classes/MachineSettings.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/SrpPythonClient.h"
#include "tests/support/UserSettingsFixtures.h"
#include "tests/support/gui/AccountServiceAnswers.h"
#include "tests/support/gui/ScriptedAccountSender.h"
#include "tests/support/transport/AccountServiceFixture.h"
#include "tests/support/transport/KeepAliveServerFixture.h"
#include "transport/base/TransportSettings.h"

namespace klguibackend
{
namespace Detail
{
namespace
{
using klhelper::BCommand;
using klhelper::ByteArrayTuple;
using Service = kltest::AccountServiceFixture;

constexpr std::uint32_t kMachineId = 1000001;
constexpr std::uint32_t kOnline = 1;
constexpr std::int32_t kCode = 246810;

std::string Hex(const ByteArrayTuple& bytes)
{
    static const char* const kDigits = "0123456789abcdef";
    std::string text;
    for (std::uint32_t i = 0; i < bytes.Length(); ++i)
    {
        text += kDigits[bytes.Data()[i] >> 4];
        text += kDigits[bytes.Data()[i] & 0x0f];
    }
    return text;
}

ByteArrayTuple FromHex(const std::string& text)
{
    ByteArrayTuple bytes = ByteArrayTuple::Allocate(static_cast<std::uint32_t>(text.size() / 2));
    for (std::size_t i = 0; i < bytes.Length(); ++i)
    {
        bytes.Data()[i] = static_cast<std::uint8_t>(std::stoi(text.substr(2 * i, 2), nullptr, 16));
    }
    return bytes;
}

std::uint8_t StepOf(const BCommand& command)
{
    return command.GetParamUChar(accountlogin::kParamStep).second;
}

// What the account heard: one result or one error, or nothing yet.
struct Outcome
{
    int calls = 0;
    bool succeeded = false;
    std::uint32_t sessionNumber = 0;
    ByteArrayTuple proof;
    std::shared_ptr<BCommand> answer;
    int category = 0;
    int code = 0;
    std::wstring text;
};

// A login run with its dispatchers drained by the test and the machine's
// settings in a home of its own. Requests go to the scripted sender; the
// test answers them itself or lets the account service answer.
class AccountLoginTest : public ::testing::Test
{
public:
    AccountLoginTest()
    {
        m_settings = std::make_shared<kltest::TestUserSettings>();
        EXPECT_TRUE(m_settings->LoadUserSettings());
        SetMachineId(kMachineId);
        klshared::SetUserSettings(m_settings);
    }
    ~AccountLoginTest() override
    {
        // A run still waiting for an answer holds the sender through its
        // callables; the account's time-out would end it.
        m_sender->GetHandler()->Clear();
        klshared::SetUserSettings(nullptr);
    }

    void SetMachineId(std::uint32_t id)
    {
        m_settings->SetProperty(L"ClientIdOfSession", klhelper::PropertyValue(static_cast<int>(id)),
                                false, klhelper::ChangedByLogic);
    }

    // A detached key with a name (or an ID), a password and a prompt that
    // answers with `code`, or cancels without one.
    std::shared_ptr<LoginKey> PasswordKey(const std::wstring& name, const std::wstring& password,
                                          std::optional<std::int32_t> code = kCode)
    {
        auto key = std::make_shared<LoginKey>(true);
        key->SetAccountName(name);
        key->SetPasswordInternal(password);
        key->SetTwoFactorPrompt(
            [this, code](klguibackend::Account::TwoFactorCompletion completion)
            {
                ++m_prompts;
                completion(code.value_or(0), !code.has_value());
            });
        return key;
    }
    std::shared_ptr<LoginKey> TokenKey(const std::wstring& name, std::uint32_t tokenId,
                                       const std::wstring& token)
    {
        auto key = std::make_shared<LoginKey>(true);
        key->SetAccountName(name);
        key->SetLoginTokenInternal({tokenId, token, L"token-secret"});
        return key;
    }

    void Start(std::shared_ptr<LoginKey> key, std::uint32_t online = kOnline,
               std::shared_ptr<ISender> sender = nullptr)
    {
        m_login = std::make_shared<AccountLogin>(sender ? sender : m_sender, m_prompt, m_work,
                                                 std::move(key), online);
        m_login->Start(
            [this](std::uint32_t number, const ByteArrayTuple& proof,
                   const std::shared_ptr<BCommand>& answer)
            {
                ++m_outcome.calls;
                m_outcome.succeeded = true;
                m_outcome.sessionNumber = number;
                m_outcome.proof = proof;
                m_outcome.answer = answer;
            },
            [this](const ErrorCode& error)
            {
                ++m_outcome.calls;
                m_outcome.category = error.GetCategory();
                m_outcome.code = error.GetCode();
                m_outcome.text = error.GetText();
            });
        m_login.reset();  // the posted steps keep it alive
        Drain();
    }
    // Runs what every dispatcher queued until all are quiet.
    void Drain()
    {
        while (m_work->RunAll() + m_prompt->RunAll() + m_sender->RunPosted() > 0)
        {
        }
    }
    std::vector<kltest::ScriptedAccountSender::Sent> Sent() const { return m_sender->Requests(); }
    const BCommand& Last() const
    {
        m_last = Sent().back().command;
        return m_last;
    }
    // Answers the last request with a success that names `step`.
    void AnswerStep(std::uint8_t step, std::function<void(BCommand&)> extra = nullptr)
    {
        BCommand answer = kltest::AnswerTo(Sent().back().requestId, 1);
        klhelper::AddParamUInt8(answer, accountlogin::kParamStep, step);
        if (extra)
        {
            extra(answer);
        }
        m_sender->Deliver(answer);
        Drain();
    }
    // A challenge for the account ID with the salt and B given.
    void AnswerChallenge(std::uint32_t accountId, std::uint32_t number, const ByteArrayTuple& salt,
                         const ByteArrayTuple& serverPublicValue)
    {
        AnswerStep(1,
                   [&](BCommand& answer)
                   {
                       answer.AddParamUInt(accountlogin::kParamAccountId, accountId);
                       answer.AddParamUInt(accountlogin::kParamSessionNumber, number);
                       answer.AddParam(accountlogin::kParamSrpValue, salt);
                       answer.AddParam(accountlogin::kParamServerPublicValue, serverPublicValue);
                   });
    }
    // A challenge from SRP's own server half, for `password` of `accountId`.
    void AnswerRealChallenge(std::uint32_t accountId, const std::wstring& password)
    {
        const ByteArrayTuple salt = klencrypt::SRP::CreateSalt();
        const ByteArrayTuple verifier =
            klencrypt::SRP::CreatePasswordVerifier(salt, std::to_wstring(accountId), password);
        ByteArrayTuple serverPublicValue;
        ASSERT_TRUE(
            klencrypt::SRP::CreateChallengeAndSecret(Last().GetParam(accountlogin::kParamSrpValue),
                                                     verifier, serverPublicValue, m_serverSecret));
        AnswerChallenge(accountId, 7001, salt, serverPublicValue);
    }

    kltest::SettingsTestHome m_home;
    kltest::ScopedIpcEndpoint m_endpoint{std::make_shared<kltest::RecordingIpcEndpoint>(1, 0)};
    std::shared_ptr<kltest::TestUserSettings> m_settings;
    std::shared_ptr<kltest::ScriptedAccountSender> m_sender =
        std::make_shared<kltest::ScriptedAccountSender>();
    std::shared_ptr<kltest::QueueDispatcher> m_work = std::make_shared<kltest::QueueDispatcher>();
    std::shared_ptr<kltest::QueueDispatcher> m_prompt = std::make_shared<kltest::QueueDispatcher>();
    std::shared_ptr<AccountLogin> m_login;
    Outcome m_outcome;
    ByteArrayTuple m_serverSecret;
    int m_prompts = 0;
    mutable BCommand m_last;
};

// --- Against the account service of the loopback servers.

class AccountLoginServiceTest : public AccountLoginTest
{
protected:
    void Run(std::shared_ptr<LoginKey> key)
    {
        Start(std::move(key));
        while (m_service.Pump() > 0)
        {
            Drain();
        }
    }

    kltest::AccountServiceAnswers m_service{
        *m_sender,
        kMachineId,
        {*Service::ParseAccount("alice@example.org:alice-pw:id=12345"),
         *Service::ParseAccount("bob:bob-pw:legacy"),
         *Service::ParseAccount("carol:carol-pw:code=" + std::to_string(kCode))}};
};

TEST_F(AccountLoginServiceTest, SignInsAndRefusalsEndInOneOutcomeEach)
{
    struct Case
    {
        const char* what;
        std::wstring name;
        std::wstring password;
        std::optional<std::int32_t> code;
        bool succeeded;
        int category;
        int code_;
        std::vector<std::uint8_t> steps;
        std::string serviceLine;
    };
    const std::vector<Case> cases = {
        {"SRP by e-mail name, proven with the decimal ID",
         L"alice@example.org",
         L"alice-pw",
         kCode,
         true,
         0,
         0,
         {1, 2},
         "account signed-in alice@example.org 12345"},
        {"wrong password: the server's error",
         L"alice@example.org",
         L"alice-PW",
         kCode,
         false,
         ErrorCode::CategoryServer,
         Service::kErrorWrongPassword,
         {1, 2},
         "account refused alice@example.org 3"},
        {"unknown account",
         L"nobody",
         L"x",
         kCode,
         false,
         ErrorCode::CategoryServer,
         Service::kErrorUnknownAccount,
         {1},
         "account refused nobody 2"},
        {"legacy step asked at the start",
         L"bob",
         L"bob-pw",
         kCode,
         true,
         0,
         0,
         {1, 3},
         "account signed-in bob 3000001 legacy"},
        {"legacy step with a wrong password",
         L"bob",
         L"bob-pw!",
         kCode,
         false,
         ErrorCode::CategoryServer,
         Service::kErrorWrongPassword,
         {1, 3},
         "account refused bob 3"},
        {"two factors: the code is asked and taken",
         L"carol",
         L"carol-pw",
         kCode,
         true,
         0,
         0,
         {1, 2, 6},
         "account signed-in carol 3000002"},
        {"two factors: a wrong code",
         L"carol",
         L"carol-pw",
         kCode + 1,
         false,
         ErrorCode::CategoryServer,
         Service::kErrorWrongCode,
         {1, 2, 6},
         "account refused carol 4"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::size_t before = Sent().size();
        const std::size_t linesBefore = m_service.Lines().size();
        m_outcome = Outcome();
        Run(PasswordKey(c.name, c.password, c.code));
        EXPECT_EQ(m_outcome.calls, 1);
        EXPECT_EQ(m_outcome.succeeded, c.succeeded);
        EXPECT_EQ(m_outcome.category, c.category);
        EXPECT_EQ(m_outcome.code, c.code_);
        std::vector<std::uint8_t> steps;
        for (std::size_t i = before; i < Sent().size(); ++i)
        {
            steps.push_back(StepOf(Sent()[i].command));
            EXPECT_EQ(Sent()[i].command.GetParamUInt(accountlogin::kParamMode).second, 3u);
            EXPECT_EQ(Sent()[i].command.GetParamUInt(accountlogin::kParamMachineId).second,
                      kMachineId);
        }
        EXPECT_EQ(steps, c.steps);
        ASSERT_GT(m_service.Lines().size(), linesBefore);
        EXPECT_EQ(m_service.Lines().back(), c.serviceLine);
        if (c.succeeded)
        {
            ASSERT_TRUE(m_outcome.answer);
            EXPECT_EQ(StepOf(*m_outcome.answer), 4);
            EXPECT_NE(m_outcome.sessionNumber, 0u);
            EXPECT_EQ(m_outcome.sessionNumber,
                      m_outcome.answer->GetParamUInt(accountlogin::kParamSessionNumber).second);
            // The legacy login proves nothing with SRP: no proof to hand on.
            EXPECT_EQ(m_outcome.proof.Length(), steps.back() == 3 ? 0u : 32u);
        }
    }
}

TEST_F(AccountLoginServiceTest, ACancelledCodeEndsWithAnEmptyProofAndNoAnswer)
{
    Run(PasswordKey(L"carol", L"carol-pw", std::nullopt));
    EXPECT_EQ(m_prompts, 1);
    EXPECT_EQ(m_outcome.calls, 1);
    EXPECT_TRUE(m_outcome.succeeded);
    EXPECT_EQ(m_outcome.sessionNumber, 0u);
    EXPECT_EQ(m_outcome.proof.Length(), 0u);
    EXPECT_FALSE(m_outcome.answer);
    // Nothing after the proof: the service never saw a code.
    EXPECT_EQ(StepOf(Last()), 2);
    EXPECT_FALSE(m_service.GetService().IsSignedIn(L"carol"));
}

TEST_F(AccountLoginServiceTest, ATokenMadeInTheSessionSignsInAloneAndSendsItsId)
{
    Run(PasswordKey(L"carol", L"carol-pw"));
    ASSERT_TRUE(m_outcome.succeeded);
    // The session's token request, as the account makes it.
    kltest::ScriptedAccountSender::Sent made;
    {
        SessionValues session;
        session.accountId = 3000002;
        session.sessionNumber = m_outcome.sessionNumber;
        session.sessionProof = m_outcome.proof;
        m_sender->SetSession(session);
        const std::wstring token = L"token-text-of-carol";
        const ByteArrayTuple salt = klencrypt::SRP::CreateSalt();
        BCommand request(97);
        request.AddParam(97, salt);
        request.AddParam(99, klencrypt::SRP::CreatePasswordVerifier(salt, L"3000002", token));
        request.AddParam(101, std::wstring(L"token-secret"));
        std::uint32_t tokenId = 0;
        ASSERT_TRUE(m_sender->SendRequest(
            request,
            [&tokenId](const std::shared_ptr<BCommand>& answer, const std::wstring&)
            { tokenId = answer->GetParamUInt(100).second; },
            [](const std::shared_ptr<BCommand>&, const ErrorCode&) { ADD_FAILURE(); },
            [](std::uint8_t) { ADD_FAILURE(); }));
        m_service.Pump();
        Drain();
        ASSERT_NE(tokenId, 0u);
        m_sender->SetSession(SessionValues());

        const std::size_t before = Sent().size();
        m_outcome = Outcome();
        m_prompts = 0;
        Run(TokenKey(L"carol", tokenId, token));
        ASSERT_EQ(Sent().size(), before + 2);
        for (std::size_t i = before; i < Sent().size(); ++i)
        {
            EXPECT_EQ(Sent()[i].command.GetParamUInt(accountlogin::kParamTokenId).second, tokenId)
                << i;
        }
        EXPECT_EQ(m_service.Lines().back(), "account signed-in carol 3000002 token");
    }
    EXPECT_TRUE(m_outcome.succeeded);
    EXPECT_EQ(m_outcome.proof.Length(), 32u);
    // No second factor for a token.
    EXPECT_EQ(m_prompts, 0);
}

// --- Against python's SRP server half.

TEST_F(AccountLoginTest, PythonAgreesOnAAndOnTheProofOfBothSteps)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    const std::string password = "erin-pass-1";
    Start(PasswordKey(L"erin@example.org", klhelper::Utf8ToWString(password)));
    const BCommand start = Last();
    ASSERT_EQ(StepOf(start), 1);
    EXPECT_EQ(start.GetParamString(accountlogin::kParamAccountName).second, L"erin@example.org");
    EXPECT_FALSE(start.HasParam(accountlogin::kParamAccountId));
    EXPECT_FALSE(start.HasParam(accountlogin::kParamTokenId));

    const ByteArrayTuple salt = klencrypt::SRP::CreateSalt();
    // The identity is the account ID from the challenge, not the name.
    const std::optional<std::string> server = kltest::RunPython(
        kltest::kSrpPythonServer, {kltest::kRfc5054Modulus, Hex(ByteArrayTuple::Copy("12345", 5)),
                                   Hex(ByteArrayTuple::Copy(password.data(), password.size())),
                                   Hex(salt), Hex(start.GetParam(accountlogin::kParamSrpValue))});
    ASSERT_TRUE(server);
    std::istringstream fields(*server);
    std::string serverPublicValue;
    std::string key;
    fields >> serverPublicValue >> key;
    ASSERT_NE(serverPublicValue, "bad") << "A is outside 1 < A < N";
    ASSERT_EQ(key.size(), 64u);

    AnswerChallenge(12345, 7001, salt, FromHex(serverPublicValue));
    const BCommand proof = Last();
    ASSERT_EQ(StepOf(proof), 2);
    EXPECT_EQ(Hex(proof.GetParam(accountlogin::kParamSessionProof)), key);
    EXPECT_EQ(proof.GetParamUInt(accountlogin::kParamSessionNumber).second, 7001u);
    EXPECT_EQ(proof.GetParamUInt(accountlogin::kParamOnlineState).second, kOnline);
    EXPECT_EQ(proof.GetParamUInt(accountlogin::kParamKeyKind).second, 1u);  // a detached key
    EXPECT_FALSE(proof.HasParam(accountlogin::kParamSrpValue));

    AnswerStep(5);
    EXPECT_EQ(m_prompts, 1);
    const BCommand code = Last();
    ASSERT_EQ(StepOf(code), 6);
    EXPECT_EQ(Hex(code.GetParam(accountlogin::kParamSessionProof)), key);
    EXPECT_EQ(code.GetParamInt(accountlogin::kParamTwoFactorCode).second, kCode);
    EXPECT_EQ(code.GetParamUInt(accountlogin::kParamSessionNumber).second, 7001u);

    AnswerStep(
        4, [](BCommand& answer) { answer.AddParamUInt(accountlogin::kParamSessionNumber, 7002); });
    EXPECT_EQ(m_outcome.calls, 1);
    EXPECT_TRUE(m_outcome.succeeded);
    EXPECT_EQ(m_outcome.sessionNumber, 7002u);
    EXPECT_EQ(Hex(m_outcome.proof), key);
}

TEST_F(AccountLoginTest, TheLegacyDigestIsIconvsUtf16OfThePassword)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    const std::string password = "P\xc3\xa4sswort-7";
    Start(PasswordKey(L"bob", klhelper::Utf8ToWString(password)));
    AnswerStep(3);
    const BCommand legacy = Last();
    ASSERT_EQ(StepOf(legacy), 3);
    EXPECT_FALSE(legacy.HasParam(accountlogin::kParamSessionProof));
    EXPECT_FALSE(legacy.HasParam(accountlogin::kParamSrpValue));
    EXPECT_EQ(legacy.GetParamString(accountlogin::kParamAccountName).second, L"bob");
    const std::optional<std::string> digest = kltest::RunPython(
        "import subprocess, sys\n"
        "out = subprocess.run(['sh', '-c', 'printf %s \"$1\" | iconv -f UTF-8 -t UTF-16LE | "
        "md5sum', 'sh', sys.argv[1]], capture_output=True, text=True, check=True).stdout\n"
        "print(out.split()[0])\n",
        {password});
    ASSERT_TRUE(digest);
    EXPECT_EQ(Hex(legacy.GetParam(accountlogin::kParamPasswordDigest)) + "\n", *digest);
    AnswerStep(4,
               [](BCommand& answer) { answer.AddParamUInt(accountlogin::kParamSessionNumber, 9); });
    EXPECT_TRUE(m_outcome.succeeded);
    EXPECT_EQ(m_outcome.proof.Length(), 0u);
}

// --- The run's own failures, and answers out of turn.

TEST_F(AccountLoginTest, EachFailureOfTheRunHasItsCodeAndSendsNothingAfterIt)
{
    struct Case
    {
        const char* what;
        int code;
        // Sets the stage and starts; then answers as the case says.
        std::function<void(AccountLoginTest&)> run;
    };
    const auto viaProof = [](AccountLoginTest& t)
    {
        t.Start(t.PasswordKey(L"dave", L"dave-pw"));
        t.AnswerRealChallenge(3000009, L"dave-pw");
    };
    const std::vector<Case> cases = {
        {"a token login is asked for a code it has no prompt for", 1,
         [](AccountLoginTest& t)
         {
             t.Start(t.TokenKey(L"dave", 41, L"tok"));
             t.AnswerRealChallenge(3000009, L"tok");
             t.AnswerStep(5);
         }},
        {"no answer within the login's time-out", 2,
         [](AccountLoginTest& t)
         {
             t.Start(t.PasswordKey(L"dave", L"dave-pw"));
             t.m_sender->Advance(std::chrono::seconds(30));
             t.Drain();
         }},
        {"online state 0", 3, [](AccountLoginTest& t) { t.Start(t.PasswordKey(L"d", L"p"), 0); }},
        {"no key", 3, [](AccountLoginTest& t) { t.Start(nullptr); }},
        {"a password without a prompt", 4,
         [](AccountLoginTest& t)
         {
             auto key = t.PasswordKey(L"dave", L"dave-pw");
             key->SetTwoFactorPrompt(nullptr);
             t.Start(key);
         }},
        {"neither a name nor an ID", 4,
         [](AccountLoginTest& t) { t.Start(t.PasswordKey(L"", L"dave-pw")); }},
        {"no credentials", 4,
         [](AccountLoginTest& t) { t.Start(std::make_shared<LoginKey>(true)); }},
        {"the link refuses the start", 6,
         [](AccountLoginTest& t)
         {
             t.m_sender->SetLinkGone(true);
             t.Start(t.PasswordKey(L"dave", L"dave-pw"));
         }},
        {"machine ID 0", 7,
         [](AccountLoginTest& t)
         {
             t.SetMachineId(0);
             t.Start(t.PasswordKey(L"dave", L"dave-pw"));
         }},
        {"an answer naming an unknown step", 7,
         [](AccountLoginTest& t)
         {
             t.Start(t.PasswordKey(L"dave", L"dave-pw"));
             t.AnswerStep(9);
         }},
        {"an answer naming no step", 7,
         [](AccountLoginTest& t)
         {
             t.Start(t.PasswordKey(L"dave", L"dave-pw"));
             t.m_sender->Deliver(kltest::AnswerTo(t.Sent().back().requestId, 1));
             t.Drain();
         }},
        {"a challenge with B = 0", 7,
         [](AccountLoginTest& t)
         {
             t.Start(t.PasswordKey(L"dave", L"dave-pw"));
             const std::uint8_t zero = 0;
             t.AnswerChallenge(3000009, 7001, klencrypt::SRP::CreateSalt(),
                               ByteArrayTuple::Copy(&zero, 1));
         }},
        // A forged answer must not turn an SRP login into the legacy one,
        // which sends an unsalted digest of the password.
        {"the legacy step after the proof", 7,
         [viaProof](AccountLoginTest& t)
         {
             viaProof(t);
             t.AnswerStep(3);
         }},
        {"the legacy step after the two-factor answer", 7,
         [viaProof](AccountLoginTest& t)
         {
             viaProof(t);
             t.AnswerStep(5);
             t.AnswerStep(3);
         }},
        {"the legacy step at the start of a token login", 7,
         [](AccountLoginTest& t)
         {
             t.Start(t.TokenKey(L"dave", 41, L"tok"));
             t.AnswerStep(3);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_sender = std::make_shared<kltest::ScriptedAccountSender>();
        m_outcome = Outcome();
        SetMachineId(kMachineId);
        c.run(*this);
        const std::size_t sent = Sent().size();
        EXPECT_EQ(m_outcome.calls, 1);
        EXPECT_FALSE(m_outcome.succeeded);
        EXPECT_EQ(m_outcome.category, ErrorCode::CategoryBackend);
        EXPECT_EQ(m_outcome.code, c.code);
        for (const auto& request : Sent())
        {
            EXPECT_FALSE(request.command.HasParam(accountlogin::kParamPasswordDigest))
                << "a password digest went out";
        }
        // Nothing more goes out, and nothing more is heard.
        m_sender->Advance(std::chrono::seconds(60));
        Drain();
        EXPECT_EQ(Sent().size(), sent);
        EXPECT_EQ(m_outcome.calls, 1);
    }
}

TEST_F(AccountLoginTest, ServerErrorsKeepTheirCodeAndTheirText)
{
    // The transport gives each code its text; 40 and 41 would put the
    // answer's parameter 11 into theirs.
    for (const std::uint32_t code : {24u, 3u, 40u, 90u})
    {
        SCOPED_TRACE(code);
        m_outcome = Outcome();
        Start(PasswordKey(L"dave", L"dave-pw"));
        BCommand failure = kltest::FailureTo(Sent().back().requestId, 1, code, L"server's own");
        failure.AddParam(accountlogin::kParamServerText, std::wstring(L"mail@example.org"));
        m_sender->Deliver(failure);
        Drain();
        EXPECT_EQ(m_outcome.calls, 1);
        EXPECT_EQ(m_outcome.category, ErrorCode::CategoryServer);
        EXPECT_EQ(m_outcome.code, static_cast<int>(code));
        std::wstring expected =
            code <= 82 ? ServerErrorText(static_cast<int>(code)) : std::wstring(L"server's own");
        if (code == 40)
        {
            const auto at = expected.find(L"%1%");
            ASSERT_NE(at, std::wstring::npos) << "error 40's text has no place for the value";
            expected.replace(at, 3, L"mail@example.org");
        }
        EXPECT_EQ(m_outcome.text, expected);
    }
}

TEST_F(AccountLoginTest, NeitherPasswordNorTokenNorProofReachesTheLog)
{
    kltest::LogFileCapture log(klhelper::LogLevelDebug);
    Start(PasswordKey(L"dave", L"dave-secret-pw"));
    AnswerRealChallenge(3000009, L"dave-secret-pw");
    AnswerStep(5);
    AnswerStep(4,
               [](BCommand& answer) { answer.AddParamUInt(accountlogin::kParamSessionNumber, 9); });
    ASSERT_TRUE(m_outcome.succeeded);
    Start(TokenKey(L"dave", 41, L"dave-token-text"));
    AnswerRealChallenge(3000009, L"dave-token-text");
    const std::string text = log.Text();
    EXPECT_NE(text.find("AccountLogin::HandleTfaChallenge: trying TFA Code"), std::string::npos);
    for (const std::string& secret : {std::string("dave-secret-pw"), std::string("dave-token-text"),
                                      Hex(m_serverSecret), Hex(m_outcome.proof)})
    {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
}  // namespace Detail
}  // namespace klguibackend
