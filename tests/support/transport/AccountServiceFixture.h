#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace klhelper
{
class BCommand;
struct ByteArrayTuple;
}  // namespace klhelper

namespace kltest
{

class ContactListServiceModel;
class KeepAliveServerFixture;

// The contact-list account service behind the loopback keep-alive server:
// it answers the account requests (command class 3) that machines send in
// their buddy records, as the account's client expects them.
//
// It holds test accounts, each kept as a salt and an SRP verifier (and the
// MD5 digest of the password for the legacy step), with an account key
// wrapped by the password. It answers
// - the login command (type 4): the SRP start (an account marked legacy is
//   sent to the legacy step instead), the proof, the legacy step, and a
//   two-factor challenge for an account with a code; a token login
//   (parameter 100) is proven with the token's verifier and needs no code;
// - the token request and deletion (97, 98), the salt request and the
//   password change (100, 17), logout (5) and visibility (33), each only in
//   a session that the request names by its number and proof;
// - the legacy chat command (31), relayed to the connections of the
//   accounts it addresses, without the sender's session parameters;
// - the contact-list requests of a signed-in session, from the account's
//   list in the contact-list model, whose online states reach the signed-in
//   accounts as clients come and go (the login answer carries the list);
// - the invitations between signed-in accounts: a participant request
//   that the network side sent as data for a partner (type 71) goes, when
//   the service can read it (plain), as the contact-list command 72 to the
//   partner's machine, and its answer (a type-31 message of kind 16) to the
//   asking machine; each only from a connection with a signed-in account,
//   which the record names as its sender;
// - the master's conference-call data (36) for any machine: the session
//   number kConferenceSessionNumberText (parameter 3 = 2) or a dial-in list
//   of one entry (3 = 1), in an answer record of type 36 that carries the
//   request's number in 255; HoldConferenceSessionNumbers keeps the
//   session numbers back, for the askers' time-out;
// and, on a test's order, sends the session-ended (99) and the relogin
// (106) commands on its own, or answers the next request of a type with an
// error or not at all. A server-message request (38) is only noted, by its
// message number. Other class-3 records, and those of these types without a
// session number, go unanswered.
//
// Answers are class-3 records of type 1: parameter 1 the request ID, and
// for a failure 2 = 1, 3 the code and 14 a text.
//
// Threads: the records arrive on the client sessions' strands; the test's
// calls come from any thread. The state is guarded by a mutex that is not
// held while sending or while the observer runs; the observer runs one call
// at a time, and no more once SetObserver replaced it.
class AccountServiceFixture
{
public:
    struct TestAccount
    {
        std::wstring name;
        std::uint32_t accountID = 0;
        std::wstring password;
        // A password login of this account is sent to the legacy step.
        bool legacy = false;
        // An account of the older kind, without a key chain, whose contact
        // list the service keeps unencrypted until an upgrade finished.
        bool oldKind = false;
        // The code the two-factor challenge wants; none: no challenge.
        std::optional<std::int32_t> twoFactorCode;
    };

    // The server's error codes in its answers.
    static constexpr std::int32_t kErrorUnknownAccount = 2;
    static constexpr std::int32_t kErrorWrongPassword = 3;
    static constexpr std::int32_t kErrorWrongCode = 4;
    static constexpr std::int32_t kErrorBadRequest = 5;
    // The request names no session of this service: the client renews it.
    static constexpr std::int32_t kErrorNoSession = 9;
    static constexpr std::int32_t kErrorRecipientOffline = 13;
    static constexpr std::int32_t kErrorOldPasswordWrong = 56;
    // Accounts given without an ID get these, in turn.
    static constexpr std::uint32_t kFirstAccountID = 3000001;
    static constexpr std::uint8_t kAnswerType = 1;
    // The telephone-conference session number the service hands out.
    static constexpr const wchar_t* kConferenceSessionNumberText = L"314 159 265";

    // "NAME:PASSWORD[:legacy][:old][:code=DIGITS][:id=DIGITS]" (UTF-8); none when
    // malformed. The name and the password may not contain ':'.
    static std::optional<TestAccount> ParseAccount(const std::string& spec);

    // Takes the keep-alive server's buddy records until it goes. Accounts
    // without an ID get the next free one from kFirstAccountID.
    AccountServiceFixture(KeepAliveServerFixture& keepAlive, std::vector<TestAccount> accounts);
    ~AccountServiceFixture();
    AccountServiceFixture(const AccountServiceFixture&) = delete;
    AccountServiceFixture& operator=(const AccountServiceFixture&) = delete;

    enum class Fault
    {
        Error,
        Silence
    };
    // The next request of `type` gets the fault instead of its answer (an
    // error with `code` and `text`, or nothing); orders of one type queue up.
    void FailNext(std::uint8_t type, Fault fault, std::int32_t code = 0,
                  const std::wstring& text = std::wstring());

    // While on, requests for a conference session number go unanswered.
    void HoldConferenceSessionNumbers(bool hold);

    // Type 99 with the session's proof to the account's connection, ending
    // the session here too; false when the account has no session.
    bool SendSessionEnded(const std::wstring& name);
    // Type 106 to the account's connection; false when it has no session.
    bool SendRelogin(const std::wstring& name);

    // One line for each thing the service did, e.g. "account signed-in
    // alice 3000001" or "account refused alice 3" (names in UTF-8).
    void SetObserver(std::function<void(const std::string& line)> observer);

    // The accounts with their IDs as given or handed out.
    std::vector<TestAccount> GetAccounts() const;
    bool IsSignedIn(const std::wstring& name) const;
    // The visibility (wire value 1 to 4) the account's session shows.
    std::optional<std::int32_t> GetVisibility(const std::wstring& name) const;
    std::size_t CountTokens(const std::wstring& name) const;

    // The accounts' contact lists at the server, changed under the service's
    // lock. Online states reach the signed-in accounts on their own (the
    // service looks every 100 ms); other changes at the next login, or
    // pushed by the test.
    void EditContacts(const std::function<void(ContactListServiceModel&)>& edit);
    // A record to the account's connection; false when it has no session.
    bool PushContactRecord(const std::wstring& name, const klhelper::BCommand& record);
    // The answers the model held back (its `heldTypes`) go out now.
    void ReleaseHeldContactAnswers();

    // Who signed a login token, checked as the account's services check
    // one: the token names a session of this service by its number (3),
    // its machine (1) and its account (2), is made for `service`, and its
    // signature is HMAC-SHA-512 over the token under that session's proof
    // (the key the account's client signs with). None otherwise.
    struct TokenSigner
    {
        std::wstring name;
        std::uint32_t accountID = 0;
        std::uint32_t clientID = 0;
        std::uint32_t sessionNumber = 0;
    };
    std::optional<TokenSigner> CheckLoginToken(const std::vector<std::uint8_t>& token,
                                               const std::vector<std::uint8_t>& signature,
                                               const std::string& service) const;
    // The two halves of that check, for a service that knows the key
    // itself: what a token made for `service` names (none when its form is
    // not a token's), and whether `signature` is the HMAC-SHA-512 over it
    // under `key` (as OpenSSL computes it).
    struct TokenFields
    {
        std::uint32_t accountID = 0;
        std::uint32_t clientID = 0;
        std::uint32_t sessionNumber = 0;
    };
    static std::optional<TokenFields> ReadLoginToken(const std::vector<std::uint8_t>& token,
                                                     const std::vector<std::uint8_t>& signature,
                                                     const std::string& service);
    static bool IsLoginTokenSignedWith(const std::vector<std::uint8_t>& token,
                                       const std::vector<std::uint8_t>& signature,
                                       const klhelper::ByteArrayTuple& key);

    struct State;

private:
    KeepAliveServerFixture& m_KeepAlive;
    std::shared_ptr<State> m_State;
    std::thread m_Poller;
};

}  // namespace kltest
