#include <cryptopp/integer.h>
#include <gtest/gtest.h>

#include <sstream>

#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "crypto/account/SRP.h"
#include "crypto/account/SrpGroup.h"
#include "session/authentication/CAuthenticationSRP_Active.h"
#include "session/authentication/CAuthenticationSRP_Passive.h"
#include "session/login/LoginCommands.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SrpPythonClient.h"
#include "tests/support/TestBytes.h"

namespace klshared
{
namespace
{
using klauthentication::CAuthenticationSRP_Active;
using klhelper::BCommand;
using klhelper::ByteArrayTuple;
using Command = std::shared_ptr<BCommand>;

const std::wstring kIdentifier = L"Zm9vYmFyIGlkZW50aWZpZXI=";
const std::wstring kPassword = L"p\u00e4ss 12";

ByteArrayTuple Encode(const CryptoPP::Integer& value)
{
    const std::size_t length = std::max<std::size_t>(1, value.MinEncodedSize());
    ByteArrayTuple bytes = ByteArrayTuple::Allocate(static_cast<std::uint32_t>(length));
    value.Encode(bytes.Data(), length);
    return bytes;
}

Command AuthenticateWith(std::uint8_t number, const ByteArrayTuple& value)
{
    auto command = std::make_shared<BCommand>(login::CreateLoginCommand(login::KLCmdAuthenticate));
    command->AddParam(number, value);
    return command;
}

struct StoredPassword
{
    ByteArrayTuple salt = klencrypt::SRP::CreateSalt();
    ByteArrayTuple verifier;
    explicit StoredPassword(const std::wstring& password)
        : verifier(klencrypt::SRP::CreatePasswordVerifier(salt, kIdentifier, password))
    {
    }
};

void ExpectLoginCommand(const Command& command)
{
    ASSERT_TRUE(command);
    EXPECT_EQ(command->GetCommandType(), 5);
    EXPECT_EQ(command->GetParamUChar(254), std::make_pair(1u, std::uint8_t{4}));
    EXPECT_FALSE(command->HasParam(250));
}

TEST(CAuthenticationSRPTest, BothEndsDeriveOneKeyAndOnlyTheRightPasswordIsAccepted)
{
    const StoredPassword stored(kPassword);
    for (const std::wstring& typed : {kPassword, std::wstring(L"p\u00e4ss 13")})
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(typed));
        kltest::LogFileCapture log;
        CAuthenticationSRP_Passive server(stored.verifier, stored.salt);
        CAuthenticationSRP_Active client(typed, kIdentifier);
        Command toServer;
        Command toClient;
        EXPECT_EQ(server.Step(nullptr, toClient), klauthentication::Continue);
        EXPECT_FALSE(toClient);
        ASSERT_EQ(client.Step(nullptr, toServer), klauthentication::Continue);
        ExpectLoginCommand(toServer);
        EXPECT_FALSE(toServer->GetParam(19).Empty());

        ASSERT_EQ(server.Step(toServer, toClient), klauthentication::Continue);
        ExpectLoginCommand(toClient);
        EXPECT_TRUE(toClient->GetParam(21).ContentEquals(stored.salt));
        // B travels in its minimal length.
        EXPECT_NE(toClient->GetParam(20).Data()[0], 0);

        // The client cannot tell a wrong password: it sends its key either way.
        ASSERT_EQ(client.Step(toClient, toServer), klauthentication::Authenticated);
        ExpectLoginCommand(toServer);
        EXPECT_EQ(toServer->GetParam(22).Length(), klencrypt::SRP::SecretLength);
        EXPECT_EQ(client.GetState(), CAuthenticationSRP_Active::StateDone);

        const bool right = typed == kPassword;
        EXPECT_EQ(server.Step(toServer, toClient),
                  right ? klauthentication::Authenticated : klauthentication::Failed);
        EXPECT_FALSE(toClient);
        EXPECT_EQ(log.Contains("clientSecret!=serverSecret"), !right);
        EXPECT_EQ(server.GetState(), right ? CAuthenticationSRP_Passive::StateAuthenticated
                                           : CAuthenticationSRP_Passive::StateFailed);
    }
}

TEST(CAuthenticationSRPTest, PublicValuesThatAreZeroModuloNAreRefusedOnBothEnds)
{
    const StoredPassword stored(kPassword);
    const CryptoPP::Integer n = klencrypt::srpgroup::Modulus();
    for (const CryptoPP::Integer& value : {CryptoPP::Integer::Zero(), n, n * 3})
    {
        SCOPED_TRACE(value.BitCount());
        kltest::LogFileCapture log;
        CAuthenticationSRP_Passive server(stored.verifier, stored.salt);
        Command out;
        server.Step(nullptr, out);
        EXPECT_EQ(server.Step(AuthenticateWith(19, Encode(value)), out), klauthentication::Failed);
        EXPECT_FALSE(out);
        EXPECT_TRUE(log.Contains("CreateChallengeAndSecret failed!"));

        CAuthenticationSRP_Active client(kPassword, kIdentifier);
        client.Step(nullptr, out);
        Command challenge = AuthenticateWith(20, Encode(value));
        challenge->AddParam(21, stored.salt);
        EXPECT_EQ(client.Step(challenge, out), klauthentication::Failed);
        EXPECT_FALSE(out);
        EXPECT_TRUE(log.Contains("FinishLogin() failed!"));
    }
}

TEST(CAuthenticationSRPTest, MalformedStepsFailWithTheirLogLine)
{
    const StoredPassword stored(kPassword);
    const ByteArrayTuple salt = stored.salt;
    const ByteArrayTuple value = Encode(CryptoPP::Integer(12345));
    const auto withoutSalt = AuthenticateWith(20, value);
    const auto withoutChallenge = AuthenticateWith(21, salt);
    const struct
    {
        const char* name;
        bool server;
        int stepsBefore;  // steps of a good exchange before the bad one
        Command in;
        const char* log;
    } cases[] = {
        {"no client data command", true, 1, nullptr, "Step_Receive_ClientData: cmdIn empty!"},
        {"no client data", true, 1, AuthenticateWith(22, value), "clientData empty!"},
        {"no secret command", true, 2, nullptr, "VerifyClientSecret: cmdIn empty!"},
        {"no secret", true, 2, AuthenticateWith(19, value), "clientSecret empty!"},
        {"short secret", true, 2, AuthenticateWith(22, ByteArrayTuple::Allocate(31)),
         "clientSecret.len!=serverSecret.len"},
        {"long secret", true, 2, AuthenticateWith(22, ByteArrayTuple::Allocate(33)),
         "clientSecret.len!=serverSecret.len"},
        {"wrong secret", true, 2, AuthenticateWith(22, ByteArrayTuple::Allocate(32)),
         "clientSecret!=serverSecret"},
        {"no challenge command", false, 1, nullptr, "ServerChallenge: cmdIn empty!"},
        {"no challenge", false, 1, withoutChallenge, "serverChallenge empty!"},
        {"no salt", false, 1, withoutSalt, "salt empty!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log;
        CAuthenticationSRP_Passive server(stored.verifier, stored.salt);
        CAuthenticationSRP_Active client(kPassword, kIdentifier);
        klauthentication::IAuthenticationMethod& method =
            c.server ? static_cast<klauthentication::IAuthenticationMethod&>(server) : client;
        Command toServer;
        Command toClient;
        client.Step(nullptr, toServer);
        server.Step(nullptr, toClient);
        if (c.stepsBefore == 2)
        {
            ASSERT_EQ(server.Step(toServer, toClient), klauthentication::Continue);
        }
        Command out;
        EXPECT_EQ(method.Step(c.in, out), klauthentication::Failed);
        EXPECT_FALSE(out);
        EXPECT_TRUE(log.Contains(c.log)) << log.Text();
        // A failed method stays failed.
        EXPECT_EQ(method.Step(c.in, out), klauthentication::Failed);
        EXPECT_TRUE(log.Contains("invalid step 4")) << log.Text();
    }
}

TEST(CAuthenticationSRPTest, MethodsWithoutTheirDataFailAtTheStart)
{
    kltest::LogFileCapture log;
    Command out;
    CAuthenticationSRP_Passive noVerifier(ByteArrayTuple(), klencrypt::SRP::CreateSalt());
    EXPECT_EQ(noVerifier.Step(nullptr, out), klauthentication::Failed);
    EXPECT_TRUE(log.Contains("PasswordVerifier/Salt empty!"));

    const struct
    {
        std::wstring password;
        std::wstring identifier;
        const char* log;
    } cases[] = {{L"", kIdentifier, "password is empty!"},
                 {kPassword, L"", "server identifier is empty!"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.log);
        CAuthenticationSRP_Active client(c.password, c.identifier);
        EXPECT_EQ(client.Step(nullptr, out), klauthentication::Failed);
        EXPECT_FALSE(out);
        EXPECT_EQ(client.GetState(), CAuthenticationSRP_Active::StepStart);
        EXPECT_TRUE(log.Contains(c.log));
    }

    // A finished method refuses another step.
    const StoredPassword stored(kPassword);
    CAuthenticationSRP_Passive server(stored.verifier, stored.salt);
    CAuthenticationSRP_Active client(kPassword, kIdentifier);
    Command toServer;
    Command toClient;
    server.Step(nullptr, toClient);
    client.Step(nullptr, toServer);
    server.Step(toServer, toClient);
    client.Step(toClient, toServer);
    ASSERT_EQ(server.Step(toServer, toClient), klauthentication::Authenticated);
    EXPECT_EQ(server.Step(toServer, toClient), klauthentication::Failed);
    EXPECT_EQ(client.Step(toClient, toServer), klauthentication::Failed);
    EXPECT_TRUE(log.Contains("CAuthenticationSRP_Passive, invalid step 3"));
    EXPECT_TRUE(log.Contains("CAuthenticationSRP_Active, invalid step 3"));
}

TEST(CAuthenticationSRPTest, TheServerMethodAcceptsAPythonClient)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not installed";
    }
    const StoredPassword stored(kPassword);
    const std::string n = kltest::ToHex(Encode(klencrypt::srpgroup::Modulus()));
    const std::string a = "60975527035cf2ad1989806f0407210bc81edc04e2762a56afd529ddda2d4393";
    const std::vector<std::string> args = {n, kltest::ToHex(klhelper::WStringToUtf8(kIdentifier)),
                                           kltest::ToHex(klhelper::WStringToUtf8(kPassword)), a};
    const std::optional<std::string> publicValue =
        kltest::RunPython(kltest::kSrpPythonClient, args);
    ASSERT_TRUE(publicValue.has_value());
    std::string aHex;
    std::istringstream(*publicValue) >> aHex;

    // A with leading zero bytes is the same number.
    for (const std::string& prefix : {std::string(), std::string("0000")})
    {
        SCOPED_TRACE(prefix);
        CAuthenticationSRP_Passive server(stored.verifier, stored.salt);
        Command out;
        server.Step(nullptr, out);
        ASSERT_EQ(server.Step(AuthenticateWith(19, kltest::TupleFromHex(prefix + aHex)), out),
                  klauthentication::Continue);
        std::vector<std::string> second = args;
        second.push_back(kltest::ToHex(out->GetParam(21)));
        second.push_back(kltest::ToHex(out->GetParam(20)));
        const std::optional<std::string> answer =
            kltest::RunPython(kltest::kSrpPythonClient, second);
        ASSERT_TRUE(answer.has_value());
        std::string verifierHex;
        std::string keyHex;
        std::istringstream(*answer) >> verifierHex >> keyHex;
        EXPECT_EQ(verifierHex, kltest::ToHex(stored.verifier));
        EXPECT_EQ(server.Step(AuthenticateWith(22, kltest::TupleFromHex(keyHex)), out),
                  klauthentication::Authenticated);
    }
}

}  // namespace
}  // namespace klshared
