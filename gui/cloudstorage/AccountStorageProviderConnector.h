#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <boost/signals2/connection.hpp>

#include "core/bytes/ByteArrayTuple.h"
#include "network/securenetwork/channel/ISecureNetwork.h"

namespace klencrypt
{
class LoginToken;
}

namespace klguibackend
{
namespace Account
{
class IAccount;
}
}  // namespace klguibackend

namespace klgui
{

// Result codes of the account storage's answers.
enum class AccountStorageResult : std::uint32_t
{
    NoError = 0,
    AckNotHandled = 1,
    CommandParsingFailed = 2,
    DatabaseError = 3,
    AccountAuthorizationError = 4,
    KeyTooLarge = 5,
    ValueTooLarge = 6,
    NoValueFound = 7,
    VersionMismatch = 8,
};

// The account storage's wire form (command class 31, relayed to server 24).
namespace AccountStorageCommand
{
constexpr std::uint8_t kCommandClass = 31;
constexpr std::uint32_t kDestination = 24;
constexpr std::uint8_t kStoreRequest = 1;
constexpr std::uint8_t kStoreAnswer = 2;
constexpr std::uint8_t kLoadRequest = 3;
constexpr std::uint8_t kLoadAnswer = 4;
// Answer parameters.
constexpr std::uint8_t kResult = 1;
constexpr std::uint8_t kValue = 2;
constexpr std::uint8_t kRecordVersion = 3;
}  // namespace AccountStorageCommand

// A storage id or record version: 16 bytes.
using AccountStorageId = std::array<std::uint8_t, 16>;
using AccountStorageVersion = std::array<std::uint8_t, 16>;

// The client of the signed-in account's key-value store on the product's
// servers. Every request is signed with one login token for the service
// "AccountStorageProvider", built per sign-in and dropped at sign-out.
//
// Threads: Init and the sign-in slot run on the main thread; requests come
// from the main thread and from completions of earlier requests, which run
// once on the thread that delivers the secure network's answers (never when
// the request function answered false). The token is therefore built,
// dropped and read under a lock.
class AccountStorageProviderConnector
    : public std::enable_shared_from_this<AccountStorageProviderConnector>
{
public:
    using Completion = klencrypt::ISecureNetwork::Completion;
    using NetworkSource = std::function<std::shared_ptr<klencrypt::ISecureNetwork>()>;

    // `account` may be empty (no account exists); `network` gives the secure
    // network for each request, the process-wide one when empty.
    explicit AccountStorageProviderConnector(
        std::shared_ptr<klguibackend::Account::IAccount> account, NetworkSource network = {});
    ~AccountStorageProviderConnector();
    AccountStorageProviderConnector(const AccountStorageProviderConnector&) = delete;
    AccountStorageProviderConnector& operator=(const AccountStorageProviderConnector&) = delete;

    // Once, on a connector owned by a shared pointer.
    void Init();
    void CreateLoginToken();
    bool EnsureLoginToken();

    bool StoreValue(const AccountStorageId& storageId, const std::wstring& key,
                    const klhelper::ByteArrayTuple& value, Completion completion);
    // Stores only when the record's version is `expectedVersion` (16 zero
    // bytes: only when no record exists).
    bool StoreVersionedValue(const AccountStorageId& storageId, const std::wstring& key,
                             const klhelper::ByteArrayTuple& value,
                             const AccountStorageVersion& expectedVersion, Completion completion);
    bool LoadValue(const AccountStorageId& storageId, const std::wstring& key,
                   Completion completion);
    bool LoadVersionedValue(const AccountStorageId& storageId, const std::wstring& key,
                            Completion completion);

    // The result's name, empty for an unknown code.
    static std::wstring AccountStorageResultToString(std::uint32_t result);
    // Whether requests can be made at all: the contact-list root exists and
    // the contact list is signed in.
    static bool IsAccountStorageUsable();

private:
    bool SendRequest(std::uint8_t type, std::uint32_t requestVersion,
                     const AccountStorageId& storageId, const std::wstring& key,
                     const klhelper::ByteArrayTuple* value, const AccountStorageVersion* expected,
                     Completion completion);
    void OnLoginState(int state);
    std::shared_ptr<const klencrypt::LoginToken> ValidToken() const;

    const std::shared_ptr<klguibackend::Account::IAccount> m_account;
    const NetworkSource m_network;
    mutable std::mutex m_tokenMutex;
    std::shared_ptr<const klencrypt::LoginToken> m_loginToken;
    boost::signals2::scoped_connection m_loginStateConnection;
};

}  // namespace klgui
