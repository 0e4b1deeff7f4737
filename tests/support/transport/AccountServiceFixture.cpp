/*
 * Plays the account service behind a keep-alive server: it takes class-3 records from connected
 * clients and keeps accounts, logins, sessions, tokens and contact lists in one shared State. A
 * record runs through Carry, which calls State::Handle under the state's lock and collects
 * outgoing records and log lines in a Reaction, sent and reported once the lock is released. A
 * login is a short exchange kept per connection, and its success makes a session that later
 * requests are matched against. A poller thread uses the same Carry path to push online-state
 * changes.
 */
#include "tests/support/transport/AccountServiceFixture.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "core/errors/CException.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "crypto/account/LoginToken.h"
#include "crypto/account/SRP.h"
#include "crypto/hashes/CMD5Hash.h"
#include "tests/support/gui/ContactListServiceModel.h"
#include "tests/support/transport/KeepAliveServerFixture.h"

namespace kltest
{
namespace
{
using klhelper::BCommand;
using klhelper::ByteArrayTuple;

constexpr std::uint8_t kAccountClass = 3;

// Request types.
constexpr std::uint8_t kLogin = 4;
constexpr std::uint8_t kLogout = 5;
constexpr std::uint8_t kPasswordChange = 17;
constexpr std::uint8_t kChat = 31;
constexpr std::uint8_t kVisibility = 33;
constexpr std::uint8_t kMessageRequest = 38;
constexpr std::uint8_t kCreateToken = 97;
constexpr std::uint8_t kDeleteToken = 98;
constexpr std::uint8_t kSaltRequest = 100;
// The conference-call data of the master (parameter 3: 1 the dial-in list,
// 2 a telephone-conference session number).
constexpr std::uint8_t kConferenceCallData = 36;
constexpr std::uint32_t kConferenceDialInList = 1;
constexpr std::uint32_t kConferenceSessionNumber = 2;
// The invitations between accounts: the participant request as the
// network side sends it as data for a partner, with its mark (plain or
// enciphered to the partner's key), and the answer, a message to the asking
// machine of its own kind.
constexpr std::uint8_t kDataForPartner = 71;
constexpr std::uint8_t kMarkPlain = 46;
constexpr std::uint8_t kParticipantRequest = 72;
constexpr std::uint32_t kInvitationAnswerKind = 16;
// Commands the service sends on its own.
constexpr std::uint8_t kSessionEnded = 99;
constexpr std::uint8_t kRelogin = 106;

// Login steps (parameter 201).
constexpr std::uint8_t kStepStart = 1;
constexpr std::uint8_t kStepProof = 2;
constexpr std::uint8_t kStepLegacy = 3;
constexpr std::uint8_t kStepSignedIn = 4;
constexpr std::uint8_t kStepTwoFactor = 5;
constexpr std::uint8_t kStepTwoFactorAnswer = 6;

// Bit 0 of the account flags (parameter 202): an account with a key chain.
constexpr std::uint32_t kVersionTwoAccount = 1;
// An account of the older kind: no key chain, contact data unencrypted (a
// client that can upgrade it does so on its own).
constexpr std::uint32_t kVersionOneAccount = 0;
// The upgrade's key chain and its end.
constexpr std::uint8_t kUpgradeKeyChain = 102;
constexpr std::uint8_t kUpgradeFinished = 105;

constexpr std::uint32_t kFirstSessionNumber = 5001;
// Must stay above 0, since a login reads a missing or zero parameter 100 as "no token".
constexpr std::uint32_t kFirstTokenID = 70001;

// The requests of a session that the service answers itself; the contact
// list's model answers the other class-3 requests it knows.
const std::set<std::uint8_t> kSessionRequests = {
    kLogout, kPasswordChange, kChat, kVisibility, kCreateToken, kDeleteToken, kSaltRequest};

// The service's own requests win over the model, so a type goes to exactly one of the two even if
// the model would know it as well.
bool IsContactListRequest(std::uint8_t type)
{
    return kSessionRequests.count(type) == 0 && ContactListServiceModel::Handles(type);
}

std::string Utf8(const std::wstring& text)
{
    return klhelper::WStringToUtf8(text);
}

std::wstring Decimal(std::uint32_t value)
{
    return std::to_wstring(value);
}

// Two empty arrays count as equal. That is how a session from a legacy login, whose proof is
// empty, matches a request that brings no parameter 93.
bool SameBytes(const ByteArrayTuple& a, const ByteArrayTuple& b)
{
    return a.Length() == b.Length() &&
           (a.Length() == 0 || std::equal(a.Data(), a.Data() + a.Length(), b.Data()));
}

// The value a legacy login has to present in parameter 5. The hash runs over the wide string as
// UpdateString feeds it, so the client must hash the password through the same text form.
ByteArrayTuple Md5OfPassword(const std::wstring& password)
{
    klhelper::CMD5Hash md5;
    md5.UpdateString(password);
    std::uint32_t length = 0;
    const std::shared_ptr<std::uint8_t> digest = md5.Final(length);
    return ByteArrayTuple::Copy(digest.get(), length);
}

// A 4-byte parameter, or none.
std::optional<std::uint32_t> UInt(const BCommand& command, std::uint8_t number)
{
    // The first member is the parameter's size: a value of another width counts as none instead of
    // being taken for a number.
    const auto value = command.GetParamUInt(number);
    return value.first == 4 ? std::optional<std::uint32_t>(value.second) : std::nullopt;
}

// Repeats the request's number in parameter 1, which ties the answer to its request; callers
// append their own parameters to it.
BCommand Answer(std::uint32_t requestID)
{
    BCommand answer(AccountServiceFixture::kAnswerType, kAccountClass, nullptr);
    answer.AddParamUInt(1, requestID);
    return answer;
}

// Parameter 2 set to 1 marks the failure, 3 holds the code and 14 the text. The signed code
// travels as its unsigned bit pattern: -1 goes out as 0xFFFFFFFF.
BCommand ErrorAnswer(std::uint32_t requestID, std::int32_t code, const std::wstring& text)
{
    BCommand answer = Answer(requestID);
    answer.AddParamUInt(2, 1);
    answer.AddParamUInt(3, static_cast<std::uint32_t>(code));
    answer.AddParam(14, text);
    return answer;
}

// Keeps the parameter one byte wide, the same width HandleLogin demands when it reads a step from
// parameter 201.
void AddByte(BCommand& command, std::uint8_t number, std::uint8_t value)
{
    command.AddParam(number, &value, 1);
}

// One dial-in entry as the master writes it: u32 country, four texts (name,
// dial code, number, note) each a u16 count of UTF-16 units, then a u32.
klhelper::ByteArrayTuple DialInEntry(std::uint32_t country,
                                     const std::vector<std::u16string>& texts)
{
    std::vector<std::uint8_t> bytes;
    const auto put32 = [&bytes](std::uint32_t value)
    {
        // Writes the lowest byte first: the country 40 becomes 28 00 00 00.
        for (int shift = 0; shift < 32; shift += 8)
        {
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    put32(country);
    for (const std::u16string& text : texts)
    {
        // The count is in UTF-16 units, not bytes, low byte first like the units themselves: u"43"
        // becomes 02 00 34 00 33 00.
        bytes.push_back(static_cast<std::uint8_t>(text.size()));
        bytes.push_back(static_cast<std::uint8_t>(text.size() >> 8));
        for (const char16_t unit : text)
        {
            bytes.push_back(static_cast<std::uint8_t>(unit));
            bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
    }
    put32(0);
    return klhelper::ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}
}  // namespace

// Everything the service knows. The mutex guards it, apart from the observer and the poller's
// stop, which have mutexes of their own. The record sink and the poller hold it by shared pointer.
// Logins and sessions name an account by its index in `accounts`; that vector is filled in the
// fixture's constructor and neither grows nor shrinks afterwards, so the indices stay right.
struct AccountServiceFixture::State
{
    // Stands in for the password at a login: it has a salt and verifier of its own for the proof
    // and its own wrapping of the account key. The secret plays no part in signing in; a delete
    // request must repeat it.
    struct Token
    {
        ByteArrayTuple salt;
        ByteArrayTuple verifier;
        std::wstring secret;
        ByteArrayTuple wrappedKey;
    };
    struct Account
    {
        TestAccount config;
        ByteArrayTuple salt;
        ByteArrayTuple verifier;
        ByteArrayTuple legacyDigest;
        // The account key wrapped by the password (parameter 90 at login).
        ByteArrayTuple wrappedKey;
        std::map<std::uint32_t, Token> tokens;
        // An account of the older kind whose upgrade finished.
        bool upgraded = false;
    };
    // A login under way on one connection.
    struct Login
    {
        std::size_t account = 0;
        bool legacy = false;
        // Handed out with the challenge and expected back in the steps that follow. A legacy
        // attempt stays at 0 until its digest has been accepted.
        std::uint32_t sessionNumber = 0;
        std::uint32_t tokenID = 0;
        // The SRP secret from the start step. Later steps are checked against it, and it becomes
        // the session's proof.
        ByteArrayTuple secret;
        // Set once the proof held and a second factor is asked for.
        bool proved = false;
    };
    // Stored under its session number. An account has at most one, because SignIn removes the
    // earlier one before it adds another.
    struct Session
    {
        std::size_t account = 0;
        std::uint32_t clientID = 0;
        ByteArrayTuple proof;
        std::int32_t visibility = 0;
        // The tokens this session made or signed in with: a logout that
        // deletes the token deletes these.
        std::set<std::uint32_t> tokens;
    };
    struct Outgoing
    {
        std::uint32_t clientID = 0;
        BCommand record;
    };
    // What one record made the service do, carried out outside the lock.
    struct Reaction
    {
        std::vector<Outgoing> records;
        std::vector<std::string> lines;
    };

    mutable std::mutex mutex;
    std::vector<Account> accounts;
    // By client ID, so a connection has at most one attempt under way.
    std::map<std::uint32_t, Login> logins;
    std::map<std::uint32_t, Session> sessions;
    // The code and the text matter only for Fault::Error; with another fault the request gets no
    // answer.
    struct Failure
    {
        Fault fault = Fault::Error;
        std::int32_t code = 0;
        std::wstring text;
    };
    // By request type. FailNext appends, and Handle takes one from the front for each matching
    // request.
    std::map<std::uint8_t, std::deque<Failure>> faults;
    // Session-number requests go unanswered, for the askers' time-out.
    bool holdConferenceSessionNumbers = false;
    std::uint32_t nextSessionNumber = kFirstSessionNumber;
    std::uint32_t nextTokenID = kFirstTokenID;
    // Held while the observer runs, and to replace it: once SetObserver
    // returned, the old observer runs no more (its owner may go then).
    std::mutex observerMutex;
    std::function<void(const std::string&)> observer;
    // The accounts' contact lists, with the online states of the clients
    // signed in here and connected to the keep-alive server.
    ContactListServiceModel contacts;
    // The online-state poller's stop, apart from the state's lock.
    std::mutex pollMutex;
    std::condition_variable pollWake;
    bool stopPolling = false;

    // An exact, case-sensitive match. The result is an index into `accounts`, not an account ID.
    std::optional<std::size_t> FindAccount(const std::wstring& name) const
    {
        for (std::size_t i = 0; i < accounts.size(); ++i)
        {
            if (accounts[i].config.name == name)
            {
                return i;
            }
        }
        return std::nullopt;
    }
    // Turns an account ID, as records carry it, into the index that SessionOf and Session::account
    // work with. The two numbers must not be mixed up.
    std::optional<std::size_t> FindAccount(std::uint32_t accountID) const
    {
        for (std::size_t i = 0; i < accounts.size(); ++i)
        {
            if (accounts[i].config.accountID == accountID)
            {
                return i;
            }
        }
        return std::nullopt;
    }
    // Sessions are keyed by number, so finding one by account takes a scan. Gives sessions.end()
    // for an account that is not signed in, which callers must check before they use the iterator.
    std::map<std::uint32_t, Session>::iterator SessionOf(std::size_t account)
    {
        return std::find_if(sessions.begin(), sessions.end(),
                            [account](const auto& entry)
                            { return entry.second.account == account; });
    }
    const std::wstring& NameOf(std::size_t account) const { return accounts[account].config.name; }

    void Handle(const BCommand& record, std::uint32_t clientID, Reaction& reaction);
    void HandleLogin(const BCommand& request, std::uint32_t requestID, std::uint32_t clientID,
                     Reaction& reaction);
    // The master's conference-call data for any machine: an answer record
    // of the request's type, aimed at the request by its number (255).
    void AnswerConferenceCallData(const BCommand& request, std::uint32_t requestID,
                                  std::uint32_t clientID, Reaction& reaction);
    // A participant request or its answer, to the machine it is for.
    void ForwardInvitation(const BCommand& record, std::uint32_t clientID, Reaction& reaction);
    void SignIn(const Login& login, std::uint32_t requestID, std::uint32_t clientID,
                std::int32_t visibility, Reaction& reaction);
    void HandleInSession(const BCommand& request, std::uint32_t requestID,
                         std::map<std::uint32_t, Session>::iterator session, Reaction& reaction);
    // The contact records to the connections of the accounts they are for.
    void SendContactRecords(std::vector<ContactListServiceModel::Outgoing>& out, Reaction& reaction)
    {
        // A record for an account without a session is dropped, not kept for later. The others are
        // moved out, so the caller's vector is used up afterwards.
        for (ContactListServiceModel::Outgoing& outgoing : out)
        {
            const auto account = FindAccount(outgoing.accountID);
            const auto session = account ? SessionOf(*account) : sessions.end();
            if (session != sessions.end())
            {
                reaction.records.push_back({session->second.clientID, std::move(outgoing.record)});
            }
        }
    }
    std::vector<std::uint32_t> SignedInAccounts() const
    {
        std::vector<std::uint32_t> signedIn;
        for (const auto& entry : sessions)
        {
            // Gives account IDs, which the contact model works with, not indices.
            signedIn.push_back(accounts[entry.second.account].config.accountID);
        }
        return signedIn;
    }
    // Sends an error with an empty text and logs it. An empty name is written as "-", so the line
    // keeps the same number of fields.
    void Refuse(std::uint32_t requestID, std::uint32_t clientID, std::int32_t code,
                const std::wstring& name, Reaction& reaction)
    {
        reaction.records.push_back({clientID, ErrorAnswer(requestID, code, L"")});
        std::ostringstream line;
        line << "account refused " << (name.empty() ? std::string("-") : Utf8(name)) << " " << code;
        reaction.lines.push_back(line.str());
    }
};

namespace
{

// Runs `react` under the state's lock, then sends what it made the service
// send and tells the observer what it did, outside the lock.
void Carry(AccountServiceFixture::State& state, KeepAliveServerFixture& keepAlive,
           const std::function<void(AccountServiceFixture::State::Reaction&)>& react)
{
    AccountServiceFixture::State::Reaction reaction;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        react(reaction);
    }
    // With the state's lock released, a slow send holds up neither other clients' records nor the
    // fixture's queries. The records of one reaction go out in the order they were added.
    for (const AccountServiceFixture::State::Outgoing& outgoing : reaction.records)
    {
        keepAlive.SendBuddyRecord(outgoing.clientID, outgoing.record);
    }
    // Comes after the sends, so a test that sees a line knows its records were already handed to
    // the keep-alive server. The state's lock is free here, so an observer may call queries such
    // as IsSignedIn.
    std::lock_guard<std::mutex> telling(state.observerMutex);
    if (state.observer)
    {
        for (const std::string& line : reaction.lines)
        {
            state.observer(line);
        }
    }
}

}  // namespace

// Sorts one record, and the order of the checks matters. Queued faults come first, so a test can
// fail any type, logins included. Then come the types that need no session number, then a chat
// window's own form of type 31, and last the requests that name their session. The state's lock
// must be held, as Carry does.
void AccountServiceFixture::State::Handle(const BCommand& record, std::uint32_t clientID,
                                          Reaction& reaction)
{
    const auto commandClass = record.GetParamUChar(BCommand::kParamCommandClass);
    const std::optional<std::uint32_t> requestID = UInt(record, BCommand::kParamCommandId);
    // Records of another class, or without a request number to aim an answer at, are dropped
    // without a log line.
    if (commandClass.first != 1 || commandClass.second != kAccountClass || !requestID)
    {
        return;
    }
    const std::uint8_t type = record.GetCommandType();
    auto fault = faults.find(type);
    if (fault != faults.end() && !fault->second.empty())
    {
        // Copied because pop_front destroys the element. The fault uses up the request: it changes
        // no account or session, and unless the fault is Error the client hears nothing.
        const Failure failure = fault->second.front();
        fault->second.pop_front();
        if (failure.fault == Fault::Error)
        {
            reaction.records.push_back(
                {clientID, ErrorAnswer(*requestID, failure.code, failure.text)});
        }
        reaction.lines.push_back("account fault " + std::to_string(type));
        return;
    }
    if (type == kLogin)
    {
        HandleLogin(record, *requestID, clientID, reaction);
        return;
    }
    if (type == kConferenceCallData)
    {
        AnswerConferenceCallData(record, *requestID, clientID, reaction);
        return;
    }
    // Type 31 serves two purposes: with parameter 7 equal to 16 it is the answer to an invitation,
    // otherwise it is a chat command and goes on below.
    if (type == kDataForPartner || (type == kChat && UInt(record, 7) == kInvitationAnswerKind))
    {
        ForwardInvitation(record, clientID, reaction);
        return;
    }
    const std::optional<std::uint32_t> number = UInt(record, 22);
    // A chat window sends over a sender of its own, without the account's
    // session values: its chat command speaks for the account signed in on
    // the connection it came from. It names its recipients (parameter 4),
    // which the network side's own type-31 records never do.
    if (type == kChat && !number && record.GetParam(4).Length() != 0)
    {
        const auto session = std::find_if(sessions.begin(), sessions.end(),
                                          [clientID](const auto& entry)
                                          { return entry.second.clientID == clientID; });
        if (session == sessions.end())
        {
            Refuse(*requestID, clientID, kErrorNoSession, L"", reaction);
            return;
        }
        HandleInSession(record, *requestID, session, reaction);
        return;
    }
    // Without a session number it is none of the account's requests: the
    // network side's own records of these types (an online notification is a
    // type-31 record too) stay unanswered, as the servers always left them.
    if (type == kMessageRequest)
    {
        // The server messages the interface asks for, by number; none is
        // answered.
        reaction.lines.push_back("account message-request " +
                                 std::to_string(UInt(record, 1).value_or(0)));
        return;
    }
    const bool contactRequest = IsContactListRequest(type);
    if ((kSessionRequests.count(type) == 0 && !contactRequest) || !number)
    {
        reaction.lines.push_back("account unhandled " + std::to_string(type));
        return;
    }
    // The request names its session by number and proof (none after a
    // legacy login), from the connection that signed in.
    auto session = sessions.find(*number);
    // The number alone is not enough. A number whose session was replaced by a newer sign-in finds
    // nothing here and gets the same refusal as a wrong proof.
    if (session == sessions.end() || session->second.clientID != clientID ||
        !SameBytes(session->second.proof, record.GetParam(93)))
    {
        Refuse(*requestID, clientID, kErrorNoSession, L"", reaction);
        return;
    }
    HandleInSession(record, *requestID, session, reaction);
}

void AccountServiceFixture::State::AnswerConferenceCallData(const BCommand& request,
                                                            std::uint32_t requestID,
                                                            std::uint32_t clientID,
                                                            Reaction& reaction)
{
    BCommand answer(kConferenceCallData, kAccountClass, nullptr);
    answer.AddParamUInt(BCommand::kParamCommandId, requestID);
    // A missing kind reads as 0, which is neither of the two known kinds, so it ends in the
    // unhandled branch.
    const std::uint32_t kind = UInt(request, 3).value_or(0);
    // Only session-number requests are held; the dial-in list is still answered. The log line lets
    // a test see that the request arrived although no answer follows.
    if (kind == kConferenceSessionNumber && holdConferenceSessionNumbers)
    {
        reaction.lines.push_back("conference session-number held " + std::to_string(clientID));
        return;
    }
    if (kind == kConferenceSessionNumber)
    {
        answer.AddParam(2, std::wstring(kConferenceSessionNumberText));
        reaction.lines.push_back("conference session-number " + std::to_string(clientID));
    }
    else if (kind == kConferenceDialInList)
    {
        const std::vector<klhelper::ByteArrayTuple> list = {
            DialInEntry(40, {u"Austria", u"43", u"+43 1 2345 678", u"0.05 EUR/min"})};
        // The entry is already in its wire form, so the converter passes it through unchanged. The
        // list has this one entry.
        answer.SetParamVector(1, list, [](const klhelper::ByteArrayTuple& item) { return item; });
        reaction.lines.push_back("conference dial-in-list " + std::to_string(clientID));
    }
    else
    {
        reaction.lines.push_back("account unhandled " + std::to_string(kConferenceCallData));
        return;
    }
    reaction.records.push_back({clientID, answer});
}

// Serves both directions of an invitation. Type 31 brings the answer and goes on to the asking
// machine as it came; type 71 wraps a participant request, which is unpacked and sent on as a
// command of its own. A failed check only logs "invitation refused" with the sender's client ID:
// the sender gets no error record.
void AccountServiceFixture::State::ForwardInvitation(const BCommand& record, std::uint32_t clientID,
                                                     Reaction& reaction)
{
    // Only an account signed in on the connection the record came from
    // speaks through it.
    const auto session =
        std::find_if(sessions.begin(), sessions.end(),
                     [clientID](const auto& entry) { return entry.second.clientID == clientID; });
    if (session == sessions.end())
    {
        reaction.lines.push_back("invitation refused " + std::to_string(clientID));
        return;
    }
    const std::uint32_t accountID = accounts[session->second.account].config.accountID;
    const std::string from = Utf8(NameOf(session->second.account));
    if (record.GetCommandType() == kChat)
    {
        // The answer names its sender (3), which must be this machine, and
        // the asking machine (6).
        const std::uint32_t asker = UInt(record, 6).value_or(0);
        // A missing parameter reads as 0, so an answer without an asking machine is refused here
        // and not sent to client 0.
        if (UInt(record, 3).value_or(0) != clientID || asker == 0)
        {
            reaction.lines.push_back("invitation refused " + std::to_string(clientID));
            return;
        }
        reaction.records.push_back({asker, record});
        reaction.lines.push_back("invitation answer " + from + " " + std::to_string(asker));
        return;
    }
    // Parameter 3 names the partner's machine here, while in an answer of type 31 the same number
    // holds the sender.
    const std::uint32_t partner = UInt(record, 3).value_or(0);
    const ByteArrayTuple mark = record.GetParam(6);
    // Data enciphered to the partner's key stays unreadable here; the
    // service passes on only what it can check.
    if (UInt(record, 2).value_or(0) != accountID || partner == 0 || mark.Length() != 1 ||
        mark.Data()[0] != kMarkPlain)
    {
        reaction.lines.push_back("invitation refused " + std::to_string(clientID));
        return;
    }
    BCommand inner;
    // The payload comes from the client as plain bytes. If it cannot be read as a command, the
    // exception ends here as a refusal and does not reach the caller of the record sink.
    try
    {
        inner = klhelper::DeserializeBCommand(record.GetParam(5));
    }
    catch (const std::exception&)
    {
        reaction.lines.push_back("invitation refused " + std::to_string(clientID));
        return;
    }
    if (inner.GetCommandType() != kParticipantRequest)
    {
        reaction.lines.push_back("invitation refused " + std::to_string(clientID));
        return;
    }
    // The inner command now travels as a record by itself, so it is given the account class that
    // its wrapper carried until here.
    klhelper::AddParamUInt8(inner, BCommand::kParamCommandClass, kAccountClass);
    reaction.records.push_back({partner, inner});
    reaction.lines.push_back("invitation " + from + " " + std::to_string(partner) + " " +
                             std::to_string(inner.GetParamUInt(18).second));
}

// Takes one login step per call, chosen by parameter 201. The start step stores a Login for the
// connection and answers with an SRP challenge, or with the legacy step for a legacy account. The
// next request must continue that attempt: step 2 proves the secret, 3 brings the password digest,
// 6 the second factor, and success ends in SignIn. A failed check or an unknown step there drops
// the attempt, so the client has to start over.
void AccountServiceFixture::State::HandleLogin(const BCommand& request, std::uint32_t requestID,
                                               std::uint32_t clientID, Reaction& reaction)
{
    const auto step = request.GetParamUChar(201);
    // Read anew from each request and not kept in the Login: only the value sent with the
    // finishing step reaches the session.
    const std::int32_t visibility = static_cast<std::int32_t>(UInt(request, 39).value_or(0));
    if (step.first != 1)
    {
        Refuse(requestID, clientID, kErrorBadRequest, L"", reaction);
        return;
    }
    if (step.second == kStepStart)
    {
        // Happens before anything is looked up, so even a start that is then refused ends the
        // connection's earlier attempt.
        logins.erase(clientID);
        const std::wstring name = request.GetParamString(4).second;
        // A name wins over the account ID in parameter 6. With neither of them the login is
        // refused as for an unknown account.
        const std::optional<std::size_t> account =
            !name.empty() ? FindAccount(name)
                          : (UInt(request, 6) ? FindAccount(*UInt(request, 6)) : std::nullopt);
        if (!account)
        {
            Refuse(requestID, clientID, kErrorUnknownAccount, name, reaction);
            return;
        }
        Account& stored = accounts[*account];
        Login login;
        login.account = *account;
        const std::uint32_t tokenID = UInt(request, 100).value_or(0);
        ByteArrayTuple salt = stored.salt;
        ByteArrayTuple verifier = stored.verifier;
        // A token brings its own salt and verifier in place of the account's. This is checked
        // before the legacy flag, so a legacy account with a token still signs in by SRP. An
        // unknown token is refused like a wrong password, with no fallback to the password.
        if (tokenID != 0)
        {
            const auto token = stored.tokens.find(tokenID);
            if (token == stored.tokens.end())
            {
                Refuse(requestID, clientID, kErrorWrongPassword, stored.config.name, reaction);
                return;
            }
            login.tokenID = tokenID;
            salt = token->second.salt;
            verifier = token->second.verifier;
        }
        else if (stored.config.legacy)
        {
            login.legacy = true;
            logins[clientID] = login;
            BCommand answer = Answer(requestID);
            AddByte(answer, 201, kStepLegacy);
            reaction.records.push_back({clientID, answer});
            return;
        }
        ByteArrayTuple serverPublicValue;
        // Turns the client's public value (parameter 200) and the verifier into the server's
        // public value and the shared secret. On failure no Login has been stored yet, so no proof
        // step can follow.
        if (!klencrypt::SRP::CreateChallengeAndSecret(request.GetParam(200), verifier,
                                                      serverPublicValue, login.secret))
        {
            Refuse(requestID, clientID, kErrorBadRequest, stored.config.name, reaction);
            return;
        }
        // The number is used up by the challenge, whether or not the proof ever comes, so
        // signed-in sessions need not be numbered without gaps.
        login.sessionNumber = nextSessionNumber++;
        logins[clientID] = login;
        BCommand answer = Answer(requestID);
        // A client that gave only a name learns its account ID here. It needs it, because the
        // password verifier is made over the decimal ID and not over the name.
        answer.AddParamUInt(6, stored.config.accountID);
        answer.AddParamUInt(22, login.sessionNumber);
        answer.AddParam(200, salt);
        answer.AddParam(97, serverPublicValue);
        AddByte(answer, 201, kStepStart);
        reaction.records.push_back({clientID, answer});
        return;
    }
    const auto found = logins.find(clientID);
    if (found == logins.end())
    {
        Refuse(requestID, clientID, kErrorBadRequest, L"", reaction);
        return;
    }
    // A copy, since the erase below destroys the stored entry; the two-factor case puts this copy
    // back.
    Login login = found->second;
    const Account& stored = accounts[login.account];
    // The request must repeat the number from the challenge. A legacy attempt still has 0 there,
    // so it is ruled out by its flag and a request that says 0 does not match it.
    const bool sameSession = !login.legacy && UInt(request, 22) == login.sessionNumber;
    // Every step but a two-factor challenge ends the attempt.
    logins.erase(found);
    switch (step.second)
    {
        case kStepProof:
            // The proof counts once: when it has held and the attempt waits for the code, a second
            // step 2 is refused and ends the attempt.
            if (login.proved || !sameSession ||
                !klencrypt::SRP::SecretsMatch(login.secret, request.GetParam(93)))
            {
                Refuse(requestID, clientID, kErrorWrongPassword, stored.config.name, reaction);
                return;
            }
            // Only password logins are asked for the code. A token can be made only inside a
            // session, and a login with it goes straight on.
            if (login.tokenID == 0 && stored.config.twoFactorCode)
            {
                login.proved = true;
                // Puts the attempt back, now marked as proved, so that step 6 finds it with the
                // same secret and session number.
                logins[clientID] = login;
                BCommand answer = Answer(requestID);
                AddByte(answer, 201, kStepTwoFactor);
                reaction.records.push_back({clientID, answer});
                reaction.lines.push_back("account two-factor " + Utf8(stored.config.name));
                return;
            }
            SignIn(login, requestID, clientID, visibility, reaction);
            return;
        case kStepLegacy:
            // A digest is made for every account at the start, so it is the attempt's legacy flag
            // that keeps an account with an SRP challenge from signing in by digest alone.
            if (!login.legacy || request.GetParamString(4).second != stored.config.name ||
                !SameBytes(stored.legacyDigest, request.GetParam(5)))
            {
                Refuse(requestID, clientID, kErrorWrongPassword, stored.config.name, reaction);
                return;
            }
            login.sessionNumber = nextSessionNumber++;
            // A digest login produces no shared secret, so its session gets an empty proof.
            login.secret = ByteArrayTuple();
            SignIn(login, requestID, clientID, visibility, reaction);
            return;
        case kStepTwoFactorAnswer:
        {
            const std::optional<std::uint32_t> code = UInt(request, 212);
            // The order of the tests matters: `proved` is set only for an account that has a code,
            // so the dereference at the end is reached only when there is one. The client must
            // repeat its proof along with the code.
            if (!login.proved || !sameSession ||
                !klencrypt::SRP::SecretsMatch(login.secret, request.GetParam(93)) || !code ||
                static_cast<std::int32_t>(*code) != *stored.config.twoFactorCode)
            {
                Refuse(requestID, clientID, kErrorWrongCode, stored.config.name, reaction);
                return;
            }
            SignIn(login, requestID, clientID, visibility, reaction);
            return;
        }
        default:
            Refuse(requestID, clientID, kErrorBadRequest, stored.config.name, reaction);
            return;
    }
}

// Turns a finished attempt into a session and sends the signed-in answer. It checks nothing
// itself: the caller must have verified the proof, digest or code, and must have set the session
// number and the secret in the Login.
void AccountServiceFixture::State::SignIn(const Login& login, std::uint32_t requestID,
                                          std::uint32_t clientID, std::int32_t visibility,
                                          Reaction& reaction)
{
    const Account& stored = accounts[login.account];
    Session session;
    session.account = login.account;
    session.clientID = clientID;
    session.proof = login.secret;
    session.visibility = visibility;
    ByteArrayTuple wrappedKey = stored.wrappedKey;
    // A client that used a token need not know the password, so it gets the account key in the
    // wrapping stored with the token. Noting the token in the session is what lets a logout delete
    // it.
    if (login.tokenID != 0)
    {
        session.tokens.insert(login.tokenID);
        wrappedKey = stored.tokens.at(login.tokenID).wrappedKey;
    }
    // One session per account: a new sign-in replaces an earlier one.
    const auto earlier = SessionOf(login.account);
    // The earlier client is not told. Its next request under the old number is refused with
    // kErrorNoSession.
    if (earlier != sessions.end())
    {
        sessions.erase(earlier);
    }
    sessions[login.sessionNumber] = session;
    BCommand answer = Answer(requestID);
    AddByte(answer, 201, kStepSignedIn);
    answer.AddParamUInt(22, login.sessionNumber);
    answer.AddParamUInt(6, stored.config.accountID);
    answer.AddParam(4, stored.config.name);
    // Until its upgrade is finished, an account of the older kind gets flags of 0 and no parameter
    // 90. Afterwards it is answered like the others, with the key chain the upgrade stored.
    if (stored.config.oldKind && !stored.upgraded)
    {
        answer.AddParamUInt(202, kVersionOneAccount);
    }
    else
    {
        answer.AddParamUInt(202, kVersionTwoAccount);
        answer.AddParam(90, wrappedKey);
    }
    // The session is already stored at this point, so a presence lookup by the model counts this
    // machine as signed in.
    contacts.AddListTo(stored.config.accountID, answer);
    reaction.records.push_back({clientID, answer});
    std::ostringstream line;
    line << "account signed-in " << Utf8(stored.config.name) << " " << stored.config.accountID
         << (login.legacy         ? " legacy"
             : login.tokenID != 0 ? " token"
                                  : "");
    reaction.lines.push_back(line.str());
}

// Answers a request whose session Handle has already matched. Contact types go to the model, and
// the rest are handled in the switch. Here too, answers and log lines only go into the reaction.
void AccountServiceFixture::State::HandleInSession(
    const BCommand& request, std::uint32_t requestID,
    std::map<std::uint32_t, Session>::iterator session, Reaction& reaction)
{
    Session& own = session->second;
    Account& account = accounts[own.account];
    const std::string name = Utf8(account.config.name);
    // Copies of the client ID and the name, because a logout erases the session before its answer
    // and log line are built.
    const std::uint32_t clientID = own.clientID;
    if (IsContactListRequest(request.GetCommandType()))
    {
        std::vector<ContactListServiceModel::Outgoing> out;
        // The model addresses its records by account ID, and they can be for accounts other than
        // the asking one. SendContactRecords finds the connections.
        contacts.Answer(account.config.accountID, request, out);
        // The upgraded account signs in with its new chain and verifier.
        if (request.GetCommandType() == kUpgradeKeyChain && request.GetParam(90).Length() != 0 &&
            request.GetParam(97).Length() != 0 && request.GetParam(99).Length() != 0)
        {
            // All three are taken over or none: the wrapped key, the salt (97) and the verifier
            // (99) belong to the same password, and a mix of old and new would leave an account
            // whose login and key do not fit together.
            account.wrappedKey = request.GetParam(90);
            account.salt = request.GetParam(97);
            account.verifier = request.GetParam(99);
        }
        if (request.GetCommandType() == kUpgradeFinished)
        {
            // The new verifier is in force as soon as the key chain has arrived, but only this
            // flag makes SignIn announce the newer kind and send the wrapped key.
            account.upgraded = true;
        }
        SendContactRecords(out, reaction);
        reaction.lines.push_back("contacts " + name + " " +
                                 std::to_string(request.GetCommandType()));
        return;
    }
    switch (request.GetCommandType())
    {
        case kCreateToken:
        {
            // The order follows the fields of Token: salt, verifier, secret, wrapped key.
            // Reordering the struct would silently mix them up, as three of them share a type.
            Token token{request.GetParam(97), request.GetParam(99),
                        request.GetParamString(101).second, request.GetParam(90)};
            // The wrapped key may be empty; the other three are needed to sign in with the token
            // or to delete it.
            if (token.salt.Empty() || token.verifier.Empty() || token.secret.empty())
            {
                Refuse(requestID, clientID, kErrorBadRequest, account.config.name, reaction);
                return;
            }
            const std::uint32_t tokenID = nextTokenID++;
            account.tokens[tokenID] = token;
            // Ties the token to this session, so a logout that deletes tokens finds it.
            own.tokens.insert(tokenID);
            BCommand answer = Answer(requestID);
            answer.AddParamUInt(100, tokenID);
            reaction.records.push_back({clientID, answer});
            reaction.lines.push_back("account token " + name + " " + std::to_string(tokenID));
            return;
        }
        case kDeleteToken:
        {
            // A missing ID reads as 0, which no token has, because the numbers start at 70001.
            // Knowing the ID is not enough: the request must also repeat the token's secret.
            const auto token = account.tokens.find(UInt(request, 100).value_or(0));
            if (token == account.tokens.end() ||
                token->second.secret != request.GetParamString(101).second)
            {
                Refuse(requestID, clientID, kErrorBadRequest, account.config.name, reaction);
                return;
            }
            // Built before the erase, because it still reads the entry.
            reaction.lines.push_back("account token-deleted " + name + " " +
                                     std::to_string(token->first));
            account.tokens.erase(token);
            reaction.records.push_back({clientID, Answer(requestID)});
            return;
        }
        case kSaltRequest:
        {
            // Gives the salt now in force. With it a client can work out the verifier that a
            // password change expects in parameter 203.
            BCommand answer = Answer(requestID);
            answer.AddParam(97, account.salt);
            reaction.records.push_back({clientID, answer});
            return;
        }
        case kPasswordChange:
            // The old password is shown by its verifier, not in clear. This comes first, so a
            // request with a wrong old password and missing new values reports the wrong password.
            if (!SameBytes(account.verifier, request.GetParam(203)))
            {
                reaction.records.push_back(
                    {clientID, ErrorAnswer(requestID, kErrorOldPasswordWrong, L"")});
                reaction.lines.push_back("account refused " + name + " " +
                                         std::to_string(kErrorOldPasswordWrong));
                return;
            }
            if (request.GetParam(97).Empty() || request.GetParam(99).Empty())
            {
                Refuse(requestID, clientID, kErrorBadRequest, account.config.name, reaction);
                return;
            }
            // Salt and verifier are replaced together, since a verifier only fits the salt it was
            // made with. The session goes on, and the account's tokens keep their own verifiers.
            account.salt = request.GetParam(97);
            account.verifier = request.GetParam(99);
            if (!request.GetParam(90).Empty())
            {
                account.wrappedKey = request.GetParam(90);
            }
            // The new password is known only as its verifier: no legacy step.
            account.config.legacy = false;
            account.legacyDigest = ByteArrayTuple();
            reaction.records.push_back({clientID, Answer(requestID)});
            reaction.lines.push_back("account password " + name);
            return;
        case kLogout:
        {
            // Anything but 0 keeps the tokens. With 0 all tokens of this session go: after a
            // sign-in with token 70001 and the creation of 70002, both are deleted, while tokens
            // of other sessions stay.
            const bool keepToken = request.GetParamUChar(200).second != 0;
            if (!keepToken)
            {
                for (const std::uint32_t tokenID : own.tokens)
                {
                    account.tokens.erase(tokenID);
                }
            }
            // Ends the life of `own`, so its tokens are dealt with above and the lines below use
            // only the copies.
            sessions.erase(session);
            reaction.records.push_back({clientID, Answer(requestID)});
            reaction.lines.push_back("account signed-out " + name +
                                     (keepToken ? " token-kept" : " token-deleted"));
            return;
        }
        case kVisibility:
        {
            const std::optional<std::uint32_t> wire = UInt(request, 39);
            // Only 1 to 4 are accepted: 0, 5 or a missing value is refused and the session keeps
            // its former visibility.
            if (!wire || *wire < 1 || *wire > 4)
            {
                Refuse(requestID, clientID, kErrorBadRequest, account.config.name, reaction);
                return;
            }
            own.visibility = static_cast<std::int32_t>(*wire);
            reaction.records.push_back({clientID, Answer(requestID)});
            reaction.lines.push_back("account visibility " + name + " " + std::to_string(*wire));
            return;
        }
        case kChat:
        {
            BCommand relayed = request;
            // The sender's session stays with the sender.
            for (const std::uint8_t number :
                 {std::uint8_t(22), std::uint8_t(93), std::uint8_t(BCommand::kParamCommandId)})
            {
                relayed.RemoveParam(number);
            }
            const ByteArrayTuple recipients = request.GetParam(4);
            std::vector<std::string> names;
            // The recipients are packed account IDs of four bytes each, lowest byte first: E9 03
            // 00 00 is 1001. The bound leaves out an incomplete entry at the end, so 10 bytes give
            // two recipients.
            for (std::uint32_t offset = 0; offset + 4 <= recipients.Length(); offset += 4)
            {
                const std::uint8_t* entry = recipients.Data() + offset;
                const std::uint32_t accountID = static_cast<std::uint32_t>(entry[0]) |
                                                static_cast<std::uint32_t>(entry[1]) << 8 |
                                                static_cast<std::uint32_t>(entry[2]) << 16 |
                                                static_cast<std::uint32_t>(entry[3]) << 24;
                const std::optional<std::size_t> recipient =
                    accountID != 0 ? FindAccount(accountID) : std::nullopt;
                const auto target = recipient ? SessionOf(*recipient) : sessions.end();
                // Skips unknown accounts, those not signed in and the sender itself. The second
                // test may dereference `recipient` because a found session implies that there is
                // one.
                if (target == sessions.end() || *recipient == own.account)
                {
                    continue;
                }
                reaction.records.push_back({target->second.clientID, relayed});
                names.push_back(Utf8(NameOf(*recipient)));
            }
            // It is an error only when nobody was reached. If one of two recipients is signed in,
            // the request succeeds and the sender is not told about the other.
            if (names.empty())
            {
                Refuse(requestID, clientID, kErrorRecipientOffline, account.config.name, reaction);
                return;
            }
            reaction.records.push_back({clientID, Answer(requestID)});
            for (const std::string& to : names)
            {
                reaction.lines.push_back("account chat " + name + " " + to);
            }
            return;
        }
        default:
            // Handle lets only contact requests and the types in kSessionRequests through, and
            // each of the latter has a case above. A type added to that set needs a case as well,
            // or its requests go unanswered here.
            return;
    }
}

// Reads NAME:PASSWORD followed by options in any order, such as "anna:pw:code=123456:id=42". One
// unknown or malformed option rejects the whole text, so a typing error does not pass unnoticed. A
// colon always separates, so neither the name nor the password can contain one.
std::optional<AccountServiceFixture::TestAccount> AccountServiceFixture::ParseAccount(
    const std::string& spec)
{
    std::vector<std::string> fields;
    std::istringstream in(spec);
    // A single colon at the end adds no field, so "a:b:" reads like "a:b". An empty field in the
    // middle, as in "a:b::old", is kept and then rejected as an unknown option.
    for (std::string field; std::getline(in, field, ':');)
    {
        fields.push_back(field);
    }
    if (fields.size() < 2 || fields[0].empty() || fields[1].empty())
    {
        return std::nullopt;
    }
    const auto number = [](const std::string& digits) -> std::optional<std::uint32_t>
    {
        // Nine digits at most, so the largest value, 999999999, fits both the unsigned ID and the
        // signed code and stoul cannot fail.
        if (digits.empty() || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(std::stoul(digits));
    };
    TestAccount account;
    account.name = klhelper::Utf8ToWString(fields[0]);
    account.password = klhelper::Utf8ToWString(fields[1]);
    for (std::size_t i = 2; i < fields.size(); ++i)
    {
        const std::string& field = fields[i];
        if (field == "legacy")
        {
            account.legacy = true;
        }
        else if (field == "old")
        {
            account.oldKind = true;
        }
        else if (field.rfind("code=", 0) == 0 && number(field.substr(5)))
        {
            account.twoFactorCode = static_cast<std::int32_t>(*number(field.substr(5)));
        }
        else if (field.rfind("id=", 0) == 0 && number(field.substr(3)) &&
                 *number(field.substr(3)) != 0)
        {
            // An ID of 0 is refused above, because the constructor takes 0 to mean "assign one".
            account.accountID = *number(field.substr(3));
        }
        else
        {
            return std::nullopt;
        }
    }
    return account;
}

// Prepares the credentials of all accounts, then connects the contact model, the record sink and
// the poller, in that order. Records and polling can start as soon as the last two are in place,
// so the state has to be complete by then. The keep-alive server is held by reference and must
// outlive the fixture.
AccountServiceFixture::AccountServiceFixture(KeepAliveServerFixture& keepAlive,
                                             std::vector<TestAccount> accounts)
    : m_KeepAlive(keepAlive), m_State(std::make_shared<State>())
{
    std::uint32_t nextID = kFirstAccountID;
    for (TestAccount& config : accounts)
    {
        if (config.accountID == 0)
        {
            // Looks through all the accounts, also those further down the list, so an ID set
            // explicitly there is not given away first. If the first free number is claimed, the
            // next one is tried.
            while (std::any_of(accounts.begin(), accounts.end(),
                               [nextID](const TestAccount& other)
                               { return other.accountID == nextID; }))
            {
                ++nextID;
            }
            config.accountID = nextID++;
        }
        State::Account account;
        account.config = config;
        account.salt = klencrypt::SRP::CreateSalt();
        // The ID goes into the verifier, so it has to be settled before this point; a changed ID
        // would make the right password fail.
        account.verifier = klencrypt::SRP::CreatePasswordVerifier(
            account.salt, Decimal(config.accountID), config.password);
        account.legacyDigest = Md5OfPassword(config.password);
        account.wrappedKey = klencrypt::BuddyDataEncryption::CreateAccountKeys(config.password, 0)
                                 .keyWrappedByPassword;
        m_State->accounts.push_back(std::move(account));
    }
    State& state = *m_State;
    // These callbacks refer to the state by plain reference, because the model is a member of it.
    // A shared pointer here would make the state own itself and never be released.
    state.contacts.SetPresence([keepAlive = &m_KeepAlive](std::uint32_t machineID)
                               { return keepAlive->HasClient(machineID); },
                               // Called by the model under the state's lock.
                               [&state](std::uint32_t accountID)
                               {
                                   std::vector<std::uint32_t> machines;
                                   const auto account = state.FindAccount(accountID);
                                   const auto session =
                                       account ? state.SessionOf(*account) : state.sessions.end();
                                   if (session != state.sessions.end())
                                   {
                                       machines.push_back(session->second.clientID);
                                   }
                                   return machines;
                               });
    // Takes no lock itself: calls into the model after construction are made with the state's
    // mutex held, and locking it again would deadlock.
    state.contacts.SetAccountResolver(
        [&state](const std::wstring& name) -> std::optional<std::uint32_t>
        {
            const auto account = state.FindAccount(name);
            return account ? std::optional<std::uint32_t>(state.accounts[*account].config.accountID)
                           : std::nullopt;
        });
    m_KeepAlive.SetBuddyRecordSink(
        [state = m_State, keepAliveServer = &m_KeepAlive](const BCommand& record,
                                                          std::uint32_t clientID)
        {
            Carry(*state, *keepAliveServer,
                  [&](State::Reaction& reaction) { state->Handle(record, clientID, reaction); });
        });
    // Online states change as clients come and go: the model is asked
    // often, and pushes only what changed.
    m_Poller = std::thread(
        [state = m_State, keepAliveServer = &m_KeepAlive]
        {
            std::unique_lock<std::mutex> lock(state->pollMutex);
            while (!state->stopPolling)
            {
                // Waits 100 ms, or less when the destructor wakes it; a stray wake-up only means
                // an extra refresh. The wait gives pollMutex up, but it is held again during
                // Carry, so the destructor cannot set the stop flag in the middle of a pass.
                state->pollWake.wait_for(lock, std::chrono::milliseconds(100));
                Carry(*state, *keepAliveServer,
                      [&](State::Reaction& reaction)
                      {
                          std::vector<ContactListServiceModel::Outgoing> out;
                          state->contacts.RefreshOnlineStates(state->SignedInAccounts(), out);
                          state->SendContactRecords(out, reaction);
                      });
            }
        });
}

AccountServiceFixture::~AccountServiceFixture()
{
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the poller's
        // check and its wait, which would cost the full 100 ms.
        std::lock_guard<std::mutex> lock(m_State->pollMutex);
        m_State->stopPolling = true;
    }
    m_State->pollWake.notify_all();
    m_Poller.join();
    // Follows the join, when the poller no longer sends. Clearing the sink also drops its share in
    // the state.
    m_KeepAlive.SetBuddyRecordSink(nullptr);
}

// Runs `edit` under the state's lock, so that neither a client's request nor the poller sees a
// half-made change. The function must not call back into the fixture, for example IsSignedIn or
// FailNext: that would lock the same mutex twice.
void AccountServiceFixture::EditContacts(const std::function<void(ContactListServiceModel&)>& edit)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    edit(m_State->contacts);
}

// Finds the client under the lock and sends after releasing it. False when the account is unknown
// or not signed in; otherwise the result is that of the send.
bool AccountServiceFixture::PushContactRecord(const std::wstring& name, const BCommand& record)
{
    std::uint32_t clientID = 0;
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        const auto account = m_State->FindAccount(name);
        const auto session = account ? m_State->SessionOf(*account) : m_State->sessions.end();
        if (session == m_State->sessions.end())
        {
            return false;
        }
        clientID = session->second.clientID;
    }
    return m_KeepAlive.SendBuddyRecord(clientID, record);
}

void AccountServiceFixture::ReleaseHeldContactAnswers()
{
    Carry(*m_State, m_KeepAlive,
          [this](State::Reaction& reaction)
          {
              // Answers for accounts that have signed out in the meantime are dropped by
              // SendContactRecords.
              std::vector<ContactListServiceModel::Outgoing> held = m_State->contacts.ReleaseHeld();
              m_State->SendContactRecords(held, reaction);
          });
}

// Changes only how later requests are treated: one that came while holding was on is not answered
// when it is switched off.
void AccountServiceFixture::HoldConferenceSessionNumbers(bool hold)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->holdConferenceSessionNumbers = hold;
}

// Calls add up: two for the same type fail its next two requests, in that order. The steps of a
// login share type 4, so a fault for it hits whichever step comes next.
void AccountServiceFixture::FailNext(std::uint8_t type, Fault fault, std::int32_t code,
                                     const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->faults[type].push_back({fault, code, text});
}

// Removes the session first and tells the client afterwards, so a request it sends in response
// already finds no session. Parameter 93 carries the proof of the ended session. The session stays
// ended even if the send reports failure.
bool AccountServiceFixture::SendSessionEnded(const std::wstring& name)
{
    std::uint32_t clientID = 0;
    BCommand ended(kSessionEnded, kAccountClass, nullptr);
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        const std::optional<std::size_t> account = m_State->FindAccount(name);
        const auto session = account ? m_State->SessionOf(*account) : m_State->sessions.end();
        if (session == m_State->sessions.end())
        {
            return false;
        }
        clientID = session->second.clientID;
        ended.AddParam(93, session->second.proof);
        m_State->sessions.erase(session);
    }
    return m_KeepAlive.SendBuddyRecord(clientID, ended);
}

// Unlike SendSessionEnded it leaves the session in place, and the record holds no proof. The
// session goes only when the client signs in again or out.
bool AccountServiceFixture::SendRelogin(const std::wstring& name)
{
    std::uint32_t clientID = 0;
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        const std::optional<std::size_t> account = m_State->FindAccount(name);
        const auto session = account ? m_State->SessionOf(*account) : m_State->sessions.end();
        if (session == m_State->sessions.end())
        {
            return false;
        }
        clientID = session->second.clientID;
    }
    return m_KeepAlive.SendBuddyRecord(clientID, BCommand(kRelogin, kAccountClass, nullptr));
}

// Waits for an observer that is just running. It must therefore not be called from the observer
// itself, since Carry holds this mutex while it reports lines.
void AccountServiceFixture::SetObserver(std::function<void(const std::string&)> observer)
{
    std::lock_guard<std::mutex> lock(m_State->observerMutex);
    m_State->observer = std::move(observer);
}

// Returns copies that include the IDs the constructor assigned, which is how a test learns the ID
// of an account set up without one.
std::vector<AccountServiceFixture::TestAccount> AccountServiceFixture::GetAccounts() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    std::vector<TestAccount> accounts;
    for (const State::Account& account : m_State->accounts)
    {
        accounts.push_back(account.config);
    }
    return accounts;
}

bool AccountServiceFixture::IsSignedIn(const std::wstring& name) const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    const std::optional<std::size_t> account = m_State->FindAccount(name);
    return account && m_State->SessionOf(*account) != m_State->sessions.end();
}

// None means that the account is unknown or not signed in, while 0 is a session whose login sent
// no visibility.
std::optional<std::int32_t> AccountServiceFixture::GetVisibility(const std::wstring& name) const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    const std::optional<std::size_t> account = m_State->FindAccount(name);
    const auto session = account ? m_State->SessionOf(*account) : m_State->sessions.end();
    if (session == m_State->sessions.end())
    {
        return std::nullopt;
    }
    return session->second.visibility;
}

// Works on the given bytes alone and looks at no session. Whether the token belongs to someone
// signed in is for CheckLoginToken to settle.
std::optional<AccountServiceFixture::TokenFields> AccountServiceFixture::ReadLoginToken(
    const std::vector<std::uint8_t>& token, const std::vector<std::uint8_t>& signature,
    const std::string& service)
{
    const auto array = [](const std::vector<std::uint8_t>& bytes)
    { return klhelper::ByteArray(bytes.data(), static_cast<std::uint32_t>(bytes.size())); };
    const klencrypt::LoginToken parsed(array(token), array(signature));
    if (!parsed.IsValid() || parsed.GetServiceName() != service)
    {
        return std::nullopt;
    }
    // The token is itself a serialized command. LoginToken supplies the account ID and service
    // name, while the client ID (1) and session number (3) are read here directly; without both
    // the token is rejected.
    const BCommand fields = BCommand::FromBuffer(
        ByteArrayTuple::Copy(token.data(), static_cast<std::uint32_t>(token.size())));
    const std::optional<std::uint32_t> clientID = UInt(fields, 1);
    const std::optional<std::uint32_t> number = UInt(fields, 3);
    if (!clientID || !number)
    {
        return std::nullopt;
    }
    return TokenFields{parsed.GetAccountID(), *clientID, *number};
}

bool AccountServiceFixture::IsLoginTokenSignedWith(const std::vector<std::uint8_t>& token,
                                                   const std::vector<std::uint8_t>& signature,
                                                   const ByteArrayTuple& key)
{
    // The MAC as OpenSSL computes it, not through the product's own classes.
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    // An empty key is refused, so a session from a legacy login, whose proof is empty, cannot
    // vouch for a token. The lengths are compared before the bytes, because CRYPTO_memcmp reads
    // the same count from both; with SHA-512 the signature has to be 64 bytes long.
    return key.Length() != 0 &&
           HMAC(EVP_sha512(), key.Data(), static_cast<int>(key.Length()), token.data(),
                token.size(), mac, &macLength) != nullptr &&
           macLength == signature.size() && CRYPTO_memcmp(mac, signature.data(), macLength) == 0;
}

// Accepts a token only while the session it names is alive: the client and the account must be
// that session's, and the signature must be made with its proof. After a logout or a newer sign-in
// the same token gives none, even though its bytes have not changed.
std::optional<AccountServiceFixture::TokenSigner> AccountServiceFixture::CheckLoginToken(
    const std::vector<std::uint8_t>& token, const std::vector<std::uint8_t>& signature,
    const std::string& service) const
{
    const std::optional<TokenFields> fields = ReadLoginToken(token, signature, service);
    if (!fields)
    {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(m_State->mutex);
    const auto session = m_State->sessions.find(fields->sessionNumber);
    if (session == m_State->sessions.end() || session->second.clientID != fields->clientID ||
        m_State->accounts[session->second.account].config.accountID != fields->accountID ||
        !IsLoginTokenSignedWith(token, signature, session->second.proof))
    {
        return std::nullopt;
    }
    return TokenSigner{m_State->NameOf(session->second.account), fields->accountID,
                       fields->clientID, fields->sessionNumber};
}

// Gives 0 for an unknown account as well as for one without tokens.
std::size_t AccountServiceFixture::CountTokens(const std::wstring& name) const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    const std::optional<std::size_t> account = m_State->FindAccount(name);
    return account ? m_State->accounts[*account].tokens.size() : 0;
}

}  // namespace kltest
