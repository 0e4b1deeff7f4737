// The loopback servers' account service, reached as a machine reaches it:
// account requests cut into buddy packets (RSA for the login steps, AES for
// the rest) over the keep-alive channel, answers taken from what the
// channel hands to the interface.
#include "tests/support/transport/AccountServiceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/CommandTypes.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "crypto/account/LoginToken.h"
#include "crypto/account/SRP.h"
#include "crypto/ciphers/AesCbc.h"
#include "crypto/hashes/CMD5Hash.h"
#include "crypto/legacy/CEncryption.h"
#include "crypto/legacy/CommandCutting.h"
#include "tests/network/keepalive/channel/KeepAliveChannelLink.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SrpPythonClient.h"
#include "tests/support/TestBytes.h"

namespace kltest
{
namespace
{
using klhelper::BCommand;
using klhelper::ByteArrayTuple;
using Service = AccountServiceFixture;

// SendRequest puts the mode into parameter 249. Every login step uses 3, every request after the
// sign-in uses 2.
constexpr std::uint32_t kLoginMode = 3;
constexpr std::uint32_t kRequestMode = 2;
constexpr std::uint32_t kMachineID = 1000001;
constexpr std::int32_t kTwoFactorCode = 424242;

// The order matters: none of these accounts names an ID, so they are numbered by position. Alice
// gets kFirstAccountID and bob the one after it, which the chat test relies on.
std::vector<Service::TestAccount> TestAccounts()
{
    return {
        *Service::ParseAccount("alice@example.org:alice-pw"),
        *Service::ParseAccount("bob:Pässwort:legacy"),
        *Service::ParseAccount("carol:carol-pw:code=" + std::to_string(kTwoFactorCode)),
    };
}

ByteArrayTuple Md5Digest(klhelper::CMD5Hash& md5)
{
    // Final sets the length as a side effect, so it needs a statement of its own. Within one call
    // the order of evaluating the arguments would be unspecified.
    std::uint32_t length = 0;
    const std::shared_ptr<std::uint8_t> digest = md5.Final(length);
    return ByteArrayTuple::Copy(digest.get(), length);
}

// SRP takes the account ID as decimal text for its identity, not the login name. Verifiers and
// proofs for the same account agree only if both sides use this form, for example L"77" for 77.
std::wstring Decimal(std::uint32_t value)
{
    return std::to_wstring(value);
}

// What a signed-in session gives every later request.
struct Session
{
    // Account ID and number come from parameters 6 and 22 of the challenge, the proof from the SRP
    // calculation. A number of 0 means that no challenge was received.
    std::uint32_t accountID = 0;
    std::uint32_t number = 0;
    ByteArrayTuple proof;
};

// A machine with its channel up and the service behind its keep-alive
// server; requests go out as the network side cuts them.
class AccountServiceTest : public ::testing::Test
{
protected:
    AccountServiceTest()
    {
        m_master->SetBuiltInPartnerKeys(true);
        // The channel gets the very key that Send hands to the packet cutter.
        link.neighbours->buddyKey = m_sessionKey;
    }

    // Sends the request (class 3, a new request ID, the mode) and answers
    // the service's answer to it; none after a few seconds.
    std::optional<BCommand> Ask(BCommand request, std::uint32_t mode = kRequestMode)
    {
        const std::uint32_t requestID = SendRequest(std::move(request), mode);
        std::optional<BCommand> answer;
        // The assignment inside the condition keeps the answer that ended the wait. The wait's own
        // result can be ignored, since a timeout leaves the optional empty.
        WaitForTransport([&] { return (answer = AnswerTo(requestID)).has_value(); },
                         std::chrono::seconds(5));
        return answer;
    }
    // Takes the request by value and adds ID and mode to its own copy. The caller's command stays
    // unchanged and can be sent again under a new ID, as the chat test does.
    std::uint32_t SendRequest(BCommand request, std::uint32_t mode = kRequestMode)
    {
        const std::uint32_t requestID = BCommand::NewCommandID();
        request.AddParamUInt(BCommand::kParamCommandId, requestID);
        request.AddParamUInt(249, mode);
        Send(request);
        return requestID;
    }
    std::optional<BCommand> AnswerTo(std::uint32_t requestID)
    {
        for (const BCommand& record : link.ToInterface())
        {
            // Answers repeat the request ID in parameter 1. The type is checked as well, because
            // relayed chat lines and unasked records arrive in the same list and may use that
            // parameter differently.
            if (record.GetParamUInt(1).second == requestID &&
                record.GetCommandType() == Service::kAnswerType)
            {
                return record;
            }
        }
        return std::nullopt;
    }
    void Send(const BCommand& request)
    {
        const klhelper::CommandHeaderBlock header{};
        auto packets = klhelper::BCommandToCCommands(request, header, m_master, m_sessionKey,
                                                     klhelper::CMD_BUDDY);
        // A failed ASSERT leaves only this function. SendRequest still returns its ID, and an Ask
        // on top of it then runs into its timeout.
        ASSERT_FALSE(packets.empty());
        link.client->SendCmds(std::move(packets), true);
    }
    // Parameter 201 holds the step in both directions. The machine sends 1 to start, 2 with the
    // SRP proof, 3 with the legacy digest and 6 with the two-factor code. The service replies 1
    // with a challenge, 3 to ask for the legacy digest, 5 to ask for the code and 4 when signed
    // in.
    static BCommand Login(std::uint8_t step)
    {
        BCommand command(4, 3, nullptr);
        command.AddParamUInt(16, kMachineID);
        command.AddParam(201, &step, 1);
        return command;
    }
    // The types used with it are 5 for logout, 17 for a password change, 31 for chat, 33 for
    // visibility, 97 to store a token and 100 for the salt.
    static BCommand InSession(std::uint8_t type, const Session& session)
    {
        return BCommand(type, session.accountID, session.number, session.proof);
    }
    // Needs an answer: a timeout gives false, so silence never passes for a refusal. Parameter 2
    // set to 1 marks an error and parameter 3 holds its code; successful answers have no parameter
    // 2.
    static bool Failed(const std::optional<BCommand>& answer, std::uint32_t code)
    {
        return answer && answer->GetParamUInt(2).second == 1 &&
               answer->GetParamUInt(3).second == code;
    }
    // No answer gives 0, which is none of the steps, so comparing with an expected step also
    // checks that an answer came.
    static std::uint8_t StepOf(const std::optional<BCommand>& answer)
    {
        return answer ? answer->GetParamUChar(201).second : 0;
    }

    // The SRP start with the client's A, by name or, with `tokenID`, as a
    // token login.
    std::optional<BCommand> Start(const std::wstring& name, const ByteArrayTuple& publicValue,
                                  std::uint32_t tokenID = 0)
    {
        BCommand start = Login(1);
        start.AddParam(4, name);
        start.AddParam(200, publicValue);
        // The token ID has to go along with the start and with the proof. It makes the service
        // check against the token's verifier instead of the password's.
        if (tokenID != 0)
        {
            start.AddParamUInt(100, tokenID);
        }
        return Ask(start, kLoginMode);
    }
    std::optional<BCommand> Prove(const Session& session, std::uint32_t tokenID = 0)
    {
        BCommand proof = Login(2);
        proof.AddParamUInt(22, session.number);
        proof.AddParam(93, session.proof);
        // Parameter 39 is the visibility to sign in with; the tests read it back through
        // GetVisibility.
        proof.AddParamUInt(39, 1);
        if (tokenID != 0)
        {
            proof.AddParamUInt(100, tokenID);
        }
        return Ask(proof, kLoginMode);
    }
    // Start and proof with the SRP client half; the session of the answer to
    // the proof (session number 0 when the challenge failed).
    std::optional<BCommand> SignIn(const std::wstring& name, const std::wstring& secret,
                                   Session& session, std::uint32_t tokenID = 0)
    {
        klencrypt::SRP srp(secret, ByteArrayTuple());
        const std::optional<BCommand> challenge =
            Start(name, srp.CreateClientPublicValue(), tokenID);
        // Anything but a challenge goes back unchanged, be it an error, the legacy request or a
        // timeout. The caller's Failed or StepOf then sees the real cause, and the session stays
        // empty.
        if (StepOf(challenge) != 1)
        {
            return challenge;
        }
        session.accountID = challenge->GetParamUInt(6).second;
        session.number = challenge->GetParamUInt(22).second;
        // The challenge brings the salt in parameter 97 and the server's public value in 200. A
        // wrong password still passes here and yields a proof, but one that does not match, so the
        // refusal comes only in the answer to Prove.
        EXPECT_TRUE(srp.FinishLogin(challenge->GetParam(97), challenge->GetParam(200),
                                    Decimal(session.accountID), session.proof));
        return Prove(session, tokenID);
    }

    // The service is built on this link's server. Declared in this order, the link is constructed
    // first and destroyed last.
    KeepAliveChannelLink link;
    Service service{link.server, TestAccounts()};

private:
    std::shared_ptr<klhelper::CEncryption> m_master = std::make_shared<klhelper::CEncryption>();
    ByteArrayTuple m_sessionKey = klhelper::CreateAESCBCKey();
};

TEST_F(AccountServiceTest, SrpSignsInAndAWrongPasswordOrAnUnknownNameIsRefused)
{
    ASSERT_TRUE(link.up);
    Session wrong;
    // The password differs from the right one in case only.
    EXPECT_TRUE(
        Failed(SignIn(L"alice@example.org", L"alice-PW", wrong), Service::kErrorWrongPassword));
    EXPECT_FALSE(service.IsSignedIn(L"alice@example.org"));
    Session unknown;
    EXPECT_TRUE(Failed(SignIn(L"mallory", L"alice-pw", unknown), Service::kErrorUnknownAccount));

    Session session;
    const std::optional<BCommand> signedIn = SignIn(L"alice@example.org", L"alice-pw", session);
    ASSERT_EQ(4, StepOf(signedIn));
    EXPECT_EQ(Service::kFirstAccountID, session.accountID);
    EXPECT_EQ(session.number, signedIn->GetParamUInt(22).second);
    EXPECT_EQ(session.accountID, signedIn->GetParamUInt(6).second);
    EXPECT_EQ(L"alice@example.org", signedIn->GetParamString(4).second);
    // Parameter 202 of the answer is expected to be 1, and the visibility below is the 1 that
    // Prove sent in parameter 39.
    EXPECT_EQ(1u, signedIn->GetParamUInt(202).second);
    // The account key comes wrapped by the password.
    klencrypt::BuddyDataEncryption encryption(L"alice-pw");
    EXPECT_NO_THROW(encryption.SetEncryptedAccountKey(signedIn->GetParam(90)));
    EXPECT_TRUE(service.IsSignedIn(L"alice@example.org"));
    EXPECT_EQ(1, service.GetVisibility(L"alice@example.org"));

    // A request with another proof names no session.
    Session forged = session;
    // Account ID and session number stay right, so the refusal can only come from the proof.
    forged.proof = ByteArrayTuple::Copy("0123456789abcdef0123456789abcdef", 32);
    EXPECT_TRUE(Failed(Ask(InSession(100, forged)), Service::kErrorNoSession));
    // A record of a request type without any session is not the account's
    // (the network side's online notification is a type-31 record): it stays
    // unanswered, which the answer to the next request shows.
    BCommand notification(31, 3, nullptr);
    notification.AddParamUInt(7, 15);
    // Sent without waiting, since Ask would sit out its full timeout for an answer that must not
    // come.
    const std::uint32_t unanswered = SendRequest(notification);
    const std::optional<BCommand> salt = Ask(InSession(100, session));
    ASSERT_TRUE(salt);
    EXPECT_EQ(klencrypt::SRP::SaltLength, salt->GetParam(97).Length());
    EXPECT_FALSE(AnswerTo(unanswered));
}

TEST_F(AccountServiceTest, OnOrderTheServiceEndsASessionOrAsksForARelogin)
{
    ASSERT_TRUE(link.up);
    // Nobody is signed in yet, so there is no session to ask for a relogin, and the order reports
    // that by returning false.
    EXPECT_FALSE(service.SendRelogin(L"alice@example.org"));
    Session session;
    ASSERT_EQ(4, StepOf(SignIn(L"alice@example.org", L"alice-pw", session)));
    ASSERT_TRUE(service.SendRelogin(L"alice@example.org"));
    ASSERT_TRUE(service.SendSessionEnded(L"alice@example.org"));
    // The service drops the session as it sends the notice, without waiting for the machine. A
    // second order therefore finds nothing to end.
    EXPECT_FALSE(service.IsSignedIn(L"alice@example.org"));
    EXPECT_FALSE(service.SendSessionEnded(L"alice@example.org"));
    std::vector<BCommand> unasked;
    ASSERT_TRUE(WaitForTransport(
        [&]
        {
            // ToInterface returns the whole list at each poll, so without the clear the same
            // records would be collected again and the count would be wrong.
            unasked.clear();
            for (const BCommand& record : link.ToInterface())
            {
                if (record.GetCommandType() == 106 || record.GetCommandType() == 99)
                {
                    unasked.push_back(record);
                }
            }
            return unasked.size() == 2;
        }));
    // The records arrive in the order of the two calls above: the relogin request first, then the
    // end of the session.
    EXPECT_EQ(106, unasked[0].GetCommandType());
    EXPECT_EQ(99, unasked[1].GetCommandType());
    // The notice carries the proof of the session it ends, so the receiver can tell which session
    // is meant.
    EXPECT_EQ(ToHex(session.proof), ToHex(unasked[1].GetParam(93)));
    EXPECT_TRUE(Failed(Ask(InSession(100, session)), Service::kErrorNoSession));
}

TEST_F(AccountServiceTest, APythonClientAgreesOnTheChallengeAndItsProofSignsIn)
{
    if (!PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not installed";
    }
    ASSERT_TRUE(link.up);
    // The client's secret value is fixed because the script runs twice and keeps nothing in
    // between. Both runs must use the same one, or the second would not fit the public value sent
    // after the first.
    const std::string a = "60975527035cf2ad1989806f0407210bc81edc04e2762a56afd529ddda2d4393";
    std::string modulus = kRfc5054Modulus;
    // The constant is written in groups with spaces, while the script needs the modulus as one
    // argument of plain hex digits.
    modulus.erase(std::remove(modulus.begin(), modulus.end(), ' '), modulus.end());
    // The identity is the hex form of the ID's decimal digits as text, matching what Decimal gives
    // the C++ side.
    const std::string identity = ToHex(std::to_string(Service::kFirstAccountID));
    // The second password differs in its last letter only. By then the account is already signed
    // in, which must not help the wrong proof.
    for (const std::string password : {"alice-pw", "alice-px"})
    {
        SCOPED_TRACE(password);
        const std::vector<std::string> args = {modulus, identity, ToHex(password), a};
        const std::optional<std::string> publicValue = RunPython(kSrpPythonClient, args);
        ASSERT_TRUE(publicValue);
        std::string aHex;
        std::istringstream(*publicValue) >> aHex;
        const std::optional<BCommand> challenge = Start(L"alice@example.org", TupleFromHex(aHex));
        ASSERT_EQ(1, StepOf(challenge));
        std::vector<std::string> second = args;
        // Six arguments make the second run finish the exchange: the four from before, then the
        // server's public value and the salt.
        second.push_back(ToHex(challenge->GetParam(200)));
        second.push_back(ToHex(challenge->GetParam(97)));
        const std::optional<std::string> answer = RunPython(kSrpPythonClient, second);
        ASSERT_TRUE(answer);
        std::string verifierHex;
        std::string keyHex;
        std::istringstream(*answer) >> verifierHex >> keyHex;
        // Only the key goes into the session as its proof; the first value that the script prints
        // is read just to get past it.
        Session session{challenge->GetParamUInt(6).second, challenge->GetParamUInt(22).second,
                        TupleFromHex(keyHex)};
        const std::optional<BCommand> proven = Prove(session);
        if (password == "alice-pw")
        {
            EXPECT_EQ(4, StepOf(proven));
        }
        else
        {
            EXPECT_TRUE(Failed(proven, Service::kErrorWrongPassword));
        }
    }
}

TEST_F(AccountServiceTest, AMadeTokenSignsInAloneUntilALogoutDeletesIt)
{
    ASSERT_TRUE(link.up);
    Session session;
    ASSERT_EQ(4, StepOf(SignIn(L"alice@example.org", L"alice-pw", session)));
    // The token's text is made up on the machine's side. The service receives a salt and a
    // verifier for it, never the text itself.
    const std::wstring token(96, L'k');
    BCommand request = InSession(97, session);
    const ByteArrayTuple salt = klencrypt::SRP::CreateSalt();
    request.AddParam(97, salt);
    request.AddParam(
        99, klencrypt::SRP::CreatePasswordVerifier(salt, Decimal(session.accountID), token));
    request.AddParam(101, std::wstring(L"0123456789ABCDEF"));
    const std::optional<BCommand> made = Ask(request);
    ASSERT_TRUE(made);
    // A successful answer lacks the error parameter altogether.
    ASSERT_FALSE(made->HasParam(2));
    const std::uint32_t tokenID = made->GetParamUInt(100).second;
    EXPECT_NE(0u, tokenID);
    EXPECT_EQ(1u, service.CountTokens(L"alice@example.org"));

    // The token's text stands in for the password; no second factor.
    Session byToken;
    // With a token ID the account's own password no longer counts, although it is right for a
    // plain sign-in.
    EXPECT_TRUE(Failed(SignIn(L"alice@example.org", L"alice-pw", byToken, tokenID),
                       Service::kErrorWrongPassword));
    ASSERT_EQ(4, StepOf(SignIn(L"alice@example.org", token, byToken, tokenID)));
    // The earlier session is gone.
    EXPECT_TRUE(Failed(Ask(InSession(100, session)), Service::kErrorNoSession));

    BCommand logout = InSession(5, byToken);
    // For a logout the value 0 in parameter 200 has the token deleted. In the login steps the same
    // parameter holds an SRP public value, so a parameter's meaning depends on the request type.
    const std::uint8_t deleteToken = 0;
    logout.AddParamUInt(16, kMachineID);
    logout.AddParam(200, &deleteToken, 1);
    const std::optional<BCommand> out = Ask(logout);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->HasParam(2));
    EXPECT_FALSE(service.IsSignedIn(L"alice@example.org"));
    EXPECT_EQ(0u, service.CountTokens(L"alice@example.org"));
    Session again;
    // A deleted token is reported like a wrong password, not by a code of its own.
    EXPECT_TRUE(
        Failed(SignIn(L"alice@example.org", token, again, tokenID), Service::kErrorWrongPassword));
}

TEST_F(AccountServiceTest, TheLegacyStepTakesTheDigestOfThePasswordAsUtf16)
{
    ASSERT_TRUE(link.up);
    // The digest is worked out by outside tools, so an error in the project's own text conversion
    // or MD5 cannot cancel itself out. The password is passed as $0 to keep it out of the script
    // text, and printf adds no newline that would change the digest.
    const ProcessResult digest = RunProcess(
        {"sh", "-c", "printf '%s' \"$0\" | iconv -f UTF-8 -t UTF-16LE | md5sum", "Pässwort"});
    ASSERT_EQ(0, digest.exitStatus);
    // The output goes on with a file name after the digest; the first 32 hex digits are the 16
    // bytes.
    const ByteArrayTuple md5 = TupleFromHex(digest.output.substr(0, 32));
    // The wrong digest goes first, so the sign-in of the second round cannot hide a refusal that
    // failed to happen. Each round needs a start of its own.
    for (const bool right : {false, true})
    {
        SCOPED_TRACE(right);
        klencrypt::SRP srp(L"Pässwort", ByteArrayTuple());
        // The machine cannot know beforehand that the account is a legacy one, so it starts with
        // an SRP value as usual and learns it from step 3.
        ASSERT_EQ(3, StepOf(Start(L"bob", srp.CreateClientPublicValue())));
        BCommand legacy = Login(3);
        legacy.AddParam(5, right ? md5 : TupleFromHex(std::string(32, '0')));
        legacy.AddParam(4, std::wstring(L"bob"));
        legacy.AddParamUInt(39, 1);
        const std::optional<BCommand> answer = Ask(legacy, kLoginMode);
        if (right)
        {
            ASSERT_EQ(4, StepOf(answer));
            EXPECT_FALSE(answer->HasParam(93));
            EXPECT_TRUE(service.IsSignedIn(L"bob"));
        }
        else
        {
            EXPECT_TRUE(Failed(answer, Service::kErrorWrongPassword));
        }
    }
    // The legacy step is the answer to a start only.
    BCommand unasked = Login(3);
    unasked.AddParam(4, std::wstring(L"bob"));
    unasked.AddParam(5, md5);
    EXPECT_TRUE(Failed(Ask(unasked, kLoginMode), Service::kErrorBadRequest));
}

TEST_F(AccountServiceTest, TheTwoFactorChallengeWantsTheFixedCodeWithTheProof)
{
    ASSERT_TRUE(link.up);
    // First 424243, which must be refused, then 424242. The refusal must not keep the second round
    // from signing in.
    for (const std::int32_t code : {kTwoFactorCode + 1, kTwoFactorCode})
    {
        SCOPED_TRACE(code);
        Session session;
        // The password's proof has been accepted at this point, but the service replies 5 instead
        // of 4 and the account does not count as signed in until the code arrives.
        ASSERT_EQ(5, StepOf(SignIn(L"carol", L"carol-pw", session)));
        EXPECT_FALSE(service.IsSignedIn(L"carol"));
        BCommand answer = Login(6);
        // The code alone is not enough: number and proof are repeated to tie it to the SRP
        // exchange just finished.
        answer.AddParamUInt(22, session.number);
        answer.AddParam(93, session.proof);
        answer.AddParamUInt(212, static_cast<std::uint32_t>(code));
        // The visibility sent with this last step counts. It is 2 here to differ from the 1 that
        // Prove sent.
        answer.AddParamUInt(39, 2);
        const std::optional<BCommand> result = Ask(answer, kLoginMode);
        if (code == kTwoFactorCode)
        {
            EXPECT_EQ(4, StepOf(result));
            EXPECT_EQ(2, service.GetVisibility(L"carol"));
        }
        else
        {
            EXPECT_TRUE(Failed(result, Service::kErrorWrongCode));
        }
    }
}

TEST_F(AccountServiceTest, PasswordChangeVisibilityChatAndOrderedFaultsInOneSession)
{
    ASSERT_TRUE(link.up);
    Session alice;
    ASSERT_EQ(4, StepOf(SignIn(L"alice@example.org", L"alice-pw", alice)));
    const std::wstring identity = Decimal(alice.accountID);

    // The old password's verifier under the salt the service names.
    const std::optional<BCommand> salt = Ask(InSession(100, alice));
    ASSERT_TRUE(salt);
    // The wrong old password goes first and must change nothing: the second round still proves
    // alice-pw under the salt fetched before the loop.
    for (const std::wstring old : {L"not-the-pw", L"alice-pw"})
    {
        BCommand change = InSession(17, alice);
        const ByteArrayTuple newSalt = klencrypt::SRP::CreateSalt();
        change.AddParamUInt(202, 1);
        // Parameters 97 and 99 hold the new salt and verifier, 203 the verifier of the old
        // password under the old salt. Neither password is sent as text.
        change.AddParam(99, klencrypt::SRP::CreatePasswordVerifier(newSalt, identity, L"new-pw"));
        change.AddParam(97, newSalt);
        change.AddParam(203,
                        klencrypt::SRP::CreatePasswordVerifier(salt->GetParam(97), identity, old));
        const std::optional<BCommand> changed = Ask(change);
        if (old == L"alice-pw")
        {
            ASSERT_TRUE(changed);
            EXPECT_FALSE(changed->HasParam(2));
        }
        else
        {
            EXPECT_TRUE(Failed(changed, Service::kErrorOldPasswordWrong));
        }
    }

    BCommand visibility = InSession(33, alice);
    visibility.AddParamUInt(16, kMachineID);
    visibility.AddParamUInt(39, 3);
    ASSERT_TRUE(Ask(visibility));
    EXPECT_EQ(3, service.GetVisibility(L"alice@example.org"));

    // A chat line to an account that is not signed in, then to one that is
    // (here on the same connection): the relayed command keeps no session.
    BCommand chat = InSession(31, alice);
    const std::uint32_t bobID = Service::kFirstAccountID + 1;
    // In a chat request parameter 4 holds the recipient's ID as four raw bytes, while in the login
    // steps it holds the name as text.
    chat.AddParam(4, &bobID, 4);
    chat.AddParam(8, std::wstring(L"hello bob"));
    EXPECT_TRUE(Failed(Ask(chat), Service::kErrorRecipientOffline));
    klencrypt::SRP bobsSrp(L"Pässwort", ByteArrayTuple());
    ASSERT_EQ(3, StepOf(Start(L"bob", bobsSrp.CreateClientPublicValue())));
    BCommand legacy = Login(3);
    // Here the project's own MD5 makes the digest, which the legacy test takes from outside tools;
    // the service has to accept both.
    klhelper::CMD5Hash md5;
    md5.UpdateString(L"Pässwort");
    legacy.AddParam(5, Md5Digest(md5));
    legacy.AddParam(4, std::wstring(L"bob"));
    ASSERT_EQ(4, StepOf(Ask(legacy, kLoginMode)));
    // The same command again, now under a new request ID. Only bob's sign-in has changed in
    // between, so the refusal before was due to that alone.
    const std::optional<BCommand> sent = Ask(chat);
    ASSERT_TRUE(sent);
    EXPECT_FALSE(sent->HasParam(2));
    std::vector<BCommand> relayed;
    ASSERT_TRUE(WaitForTransport(
        [&]
        {
            relayed.clear();
            for (const BCommand& record : link.ToInterface())
            {
                if (record.GetCommandType() == 31)
                {
                    relayed.push_back(record);
                }
            }
            return !relayed.empty();
        }));
    // One record for two requests: the line refused earlier was not kept for delivery once bob
    // came online.
    ASSERT_EQ(1u, relayed.size());
    EXPECT_EQ(L"hello bob", relayed[0].GetParamString(8).second);
    EXPECT_EQ(3, relayed[0].GetParamUChar(BCommand::kParamCommandClass).second);
    // Session number, proof and command ID belong to the sender and must not reach the recipient.
    for (const std::uint8_t secret : {22, 93, 255})
    {
        EXPECT_FALSE(relayed[0].HasParam(secret)) << int(secret);
    }
    // A chat window's own sender carries no session values: its line speaks
    // for the account signed in on its connection and is relayed as well.
    BCommand windowChat(31, 3, nullptr);
    windowChat.AddParam(4, &bobID, 4);
    windowChat.AddParam(8, std::wstring(L"from the window"));
    const std::optional<BCommand> windowAnswer = Ask(windowChat);
    ASSERT_TRUE(windowAnswer);
    EXPECT_FALSE(windowAnswer->HasParam(2));
    ASSERT_TRUE(WaitForTransport(
        [&]
        {
            // The first chat line is still in the list, so the new one is looked for by its text
            // and not by a count.
            for (const BCommand& record : link.ToInterface())
            {
                if (record.GetCommandType() == 31 &&
                    record.GetParamString(8).second == L"from the window")
                {
                    return true;
                }
            }
            return false;
        }));

    // Ordered faults, one request each: an error, then silence. The service
    // answers one connection in order, so once the next answer is there the
    // silenced request has had its turn.
    service.FailNext(100, Service::Fault::Error, 24);
    service.FailNext(100, Service::Fault::Error, 34, L"Not validated yet.");
    service.FailNext(100, Service::Fault::Silence);
    EXPECT_TRUE(Failed(Ask(InSession(100, alice)), 24));
    // An ordered error carries the server's text when given one.
    const std::optional<BCommand> withText = Ask(InSession(100, alice));
    EXPECT_TRUE(Failed(withText, 34));
    EXPECT_EQ(withText->GetParamString(14).second, L"Not validated yet.");
    // Not sent through Ask, which would wait its five seconds for the answer that is being held
    // back.
    const std::uint32_t silenced = SendRequest(InSession(100, alice));
    const std::optional<BCommand> next = Ask(InSession(100, alice));
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->HasParam(2));
    EXPECT_FALSE(AnswerTo(silenced));

    // The new password signs in, the old one no longer.
    Session again;
    EXPECT_TRUE(
        Failed(SignIn(L"alice@example.org", L"alice-pw", again), Service::kErrorWrongPassword));
    EXPECT_EQ(4, StepOf(SignIn(L"alice@example.org", L"new-pw", again)));
}

}  // namespace
}  // namespace kltest

namespace kltest
{
namespace
{
// A service that the account signs in to with a login token (the picture
// upload) asks the account service who signed it: only a token made for that
// service, naming the signed-in session, its machine and account, and signed
// with the session's proof is the account's.
TEST_F(AccountServiceTest, ALoginTokenIsTheAccountsOnlyWhenItsSessionSignedIt)
{
    ASSERT_TRUE(link.up);
    Session session;
    ASSERT_EQ(4, StepOf(SignIn(L"alice@example.org", L"alice-pw", session)));
    // The token class returns its own array type, while CheckLoginToken takes byte vectors.
    const auto bytes = [](const klhelper::ByteArray& array)
    { return std::vector<std::uint8_t>(array.GetData(), array.GetData() + array.GetLength()); };
    const klhelper::ByteArray key(session.proof, false);
    // The token names the machine by the channel's ID, which the service also reports back as the
    // signer's client ID.
    const klencrypt::LoginToken good(session.accountID, kChannelOwnID, session.number,
                                     "KlAvatarService", key);
    const auto signer = service.CheckLoginToken(bytes(good.GetSerializedToken()),
                                                bytes(good.GetSignature()), "KlAvatarService");
    ASSERT_TRUE(signer);
    EXPECT_EQ(signer->name, L"alice@example.org");
    EXPECT_EQ(signer->accountID, session.accountID);
    EXPECT_EQ(signer->clientID, kChannelOwnID);
    EXPECT_EQ(signer->sessionNumber, session.number);

    // The length is given because the key is the 32 characters without the terminating zero.
    const klhelper::ByteArray otherKey(ByteArrayTuple::Copy("another key of 32 bytes, not it.", 32),
                                       false);
    std::vector<std::uint8_t> tampered = bytes(good.GetSerializedToken());
    // Flipping one bit keeps the length, so the token is altered as little as possible while the
    // signature still belongs to the original.
    tampered.back() ^= 1;
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> token;
        std::vector<std::uint8_t> signature;
        // The service name that the check asks for, which may differ from the one written in the
        // token.
        std::string service;
    };
    // Each token made here is properly signed with the key it is given. Every such case thus
    // departs from the good token or its check in a single point, and the refusal can be put down
    // to that point.
    const auto made = [&](const char* what, std::uint32_t machine, std::uint32_t number,
                          const std::string& name, const klhelper::ByteArray& with,
                          const std::string& asked) -> Case
    {
        const klencrypt::LoginToken token(session.accountID, machine, number, name, with);
        return {what, bytes(token.GetSerializedToken()), bytes(token.GetSignature()), asked};
    };
    const std::string avatar = "KlAvatarService";
    const std::vector<Case> refused = {
        made("another key", kChannelOwnID, session.number, avatar, otherKey, avatar),
        made("another service", kChannelOwnID, session.number, "OtherService", key, avatar),
        made("asked for another", kChannelOwnID, session.number, avatar, key, "OtherService"),
        made("another machine", kChannelOwnID + 1, session.number, avatar, key, avatar),
        made("another session", kChannelOwnID, session.number + 1, avatar, key, avatar),
        {"a changed token", tampered, bytes(good.GetSignature()), avatar},
        {"no signature", bytes(good.GetSerializedToken()), {}, avatar},
        {"no token", {1, 2, 3}, bytes(good.GetSignature()), avatar},
    };
    for (const Case& entry : refused)
    {
        SCOPED_TRACE(entry.what);
        EXPECT_FALSE(service.CheckLoginToken(entry.token, entry.signature, entry.service));
    }
    // Once the session ended, its tokens name nobody.
    ASSERT_TRUE(Ask(InSession(5, session)));
    EXPECT_FALSE(service.CheckLoginToken(bytes(good.GetSerializedToken()),
                                         bytes(good.GetSignature()), "KlAvatarService"));
}

TEST(AccountServiceAccountsTest, TheCommandLineFormNamesAnAccountOrIsRefused)
{
    const auto full =
        AccountServiceFixture::ParseAccount("anna@loopback.test:pw:legacy:code=12:id=7");
    // The options after name and password are separated by colons too, and all three can be given
    // together.
    ASSERT_TRUE(full);
    EXPECT_EQ(L"anna@loopback.test", full->name);
    EXPECT_EQ(L"pw", full->password);
    EXPECT_TRUE(full->legacy);
    EXPECT_EQ(12, full->twoFactorCode);
    EXPECT_EQ(7u, full->accountID);
    const auto plain = AccountServiceFixture::ParseAccount("ben:Pässwort");
    ASSERT_TRUE(plain);
    EXPECT_EQ(L"Pässwort", plain->password);
    EXPECT_FALSE(plain->legacy);
    EXPECT_FALSE(plain->twoFactorCode);
    // An ID of 0 means that none was given; such accounts are numbered by the service, as the
    // first test shows for alice.
    EXPECT_EQ(0u, plain->accountID);
    // An ID of 0 cannot be asked for, since it stands for no ID. The ten-digit ID is refused
    // although it would fit into 32 bits, whose largest value is 4294967295, so the limit is
    // tighter than the type's. An unknown option makes the whole text invalid instead of being
    // skipped.
    for (const char* malformed : {"", "name", ":pw", "name:", "a:b:code=", "a:b:code=x1",
                                  "a:b:id=0", "a:b:id=1234567890", "a:b:bogus"})
    {
        EXPECT_FALSE(AccountServiceFixture::ParseAccount(malformed)) << malformed;
    }
}
}  // namespace
}  // namespace kltest
