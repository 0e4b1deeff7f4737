#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <boost/system/error_code.hpp>

#include "app/dispatch/CBCommandCallback.h"
#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"
#include "crypto/storeddata/StoredDataKeyHandle.h"
#include "gui/contacts/account/requests/CommandResponseHandler.h"

namespace klclientbase
{
class IDispatcher;
}

namespace klinterprocessbase
{
class InterProcessBase;
}

namespace klguibackend
{
namespace Detail
{

// The values a signed-in account stamps on its requests: all zero or empty
// while nobody is signed in.
struct SessionValues
{
    std::uint32_t accountId = 0;
    // The number the server handed out during the login.
    std::uint32_t sessionNumber = 0;
    // The login's SRP session proof (32 bytes).
    klhelper::ByteArrayTuple sessionProof;
    // The account's key, only handed on with managed-device requests.
    klencrypt::StoredDataKeyHandle dataEncryption;
};

// Stamps an account request: class 3 when it has none (false, and nothing
// changed, for another class), the session values that are set, a new
// request ID (255) when it has none and the mode 2 (249) when it has none.
bool StampAccountRequest(klhelper::BCommand& request, const SessionValues& session);

// How the account and the chat send to the network side.
class ISender
{
public:
    // The link's completion of a plain send (answer, time-out, cancel).
    using Completion = klclientbase::CBCommandCallback::ResponseFunction;
    using SecureResponse = std::function<void(const std::shared_ptr<klhelper::BCommand>&)>;
    using SecureError = std::function<void(const boost::system::error_code&)>;
    using ProviderCompletion =
        std::function<void(const boost::system::error_code&, const klhelper::BCommand&)>;

    virtual ~ISender() = default;

    // A plain send; false when the link is gone or sent nothing.
    virtual bool SendCommand(klhelper::BCommand& command, std::uint32_t destinationMask,
                             Completion completion) = 0;
    // An account request (class 3) to the network side, whose answer, server
    // failure or time-out reaches one of the callables on the dispatcher.
    // False, with nothing registered, for another class or without link.
    virtual bool SendRequest(klhelper::BCommand& command, ResponseCallback onResponse,
                             ErrorCallback onError, TimeoutCallback onTimeout) = 0;
    // Through the secure-network layer, which acknowledges and retries on
    // its own: no session values, no response table.
    virtual bool SendSecureNetworkRequest(klhelper::BCommand& command, std::uint32_t destination,
                                          SecureResponse onResponse, SecureError onError) = 0;
    // Managed-device requests on behalf of the account (an all-zero
    // identifier in the first form). The completion runs on the dispatcher;
    // nothing is sent, and it never runs, without the managed-device object.
    virtual void SendManagedDeviceRequest(std::int32_t kind, const klhelper::BCommand& command,
                                          ProviderCompletion completion) = 0;
    virtual void SendManagedDeviceRequest(std::int32_t kind, const klhelper::BCommand& command,
                                          const klhelper::BCommand::Guid& identifier,
                                          ProviderCompletion completion) = 0;
    // The second kind: the completion is handed on as it is and runs where
    // the managed-device layer calls it.
    virtual void SendManagedDeviceRequestTo(std::uint32_t value, std::uint32_t kind,
                                            const klhelper::BCommand::Guid& identifier,
                                            const klhelper::BCommand& command,
                                            ProviderCompletion completion) = 0;
    virtual std::uint32_t GetAccountId() const = 0;
    virtual std::uint32_t GetSessionNumber() const = 0;
    // The account: zeros and empties when a login starts, the login's values
    // when it succeeded.
    virtual void SetSessionData(std::uint32_t accountId, std::uint32_t sessionNumber,
                                const klhelper::ByteArrayTuple& sessionProof,
                                const klencrypt::StoredDataKeyHandle& dataEncryption) = 0;
};

// The account's sender: stamps its requests with the session values and
// sends them over the link, with their answers waited for in its response
// table. The account owns one; each chat window has one of its own without
// session values.
//
// Threads: any thread may send. The session values have no lock: the account
// changes them only between logins. Results are posted to the dispatcher.
// Destroying the sender forgets the waiting requests; their callables are
// never called.
class Sender : public ISender, public std::enable_shared_from_this<Sender>
{
public:
    // Keeps only a weak reference to the endpoint. `timers` (the I/O
    // worker's by default) time the answers out.
    Sender(std::weak_ptr<klinterprocessbase::InterProcessBase> endpoint,
           std::shared_ptr<klclientbase::IDispatcher> dispatcher,
           std::shared_ptr<klgui::GuiTimerSource> timers = nullptr);
    ~Sender() override;
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    void SetSessionData(std::uint32_t accountId, std::uint32_t sessionNumber,
                        const klhelper::ByteArrayTuple& sessionProof,
                        const klencrypt::StoredDataKeyHandle& dataEncryption) override;

    bool SendCommand(klhelper::BCommand& command, std::uint32_t destinationMask,
                     Completion completion) override;
    bool SendRequest(klhelper::BCommand& command, ResponseCallback onResponse,
                     ErrorCallback onError, TimeoutCallback onTimeout) override;
    bool SendSecureNetworkRequest(klhelper::BCommand& command, std::uint32_t destination,
                                  SecureResponse onResponse, SecureError onError) override;
    void SendManagedDeviceRequest(std::int32_t kind, const klhelper::BCommand& command,
                                  ProviderCompletion completion) override;
    void SendManagedDeviceRequest(std::int32_t kind, const klhelper::BCommand& command,
                                  const klhelper::BCommand::Guid& identifier,
                                  ProviderCompletion completion) override;
    void SendManagedDeviceRequestTo(std::uint32_t value, std::uint32_t kind,
                                    const klhelper::BCommand::Guid& identifier,
                                    const klhelper::BCommand& command,
                                    ProviderCompletion completion) override;
    std::uint32_t GetAccountId() const override { return m_session.accountId; }
    std::uint32_t GetSessionNumber() const override { return m_session.sessionNumber; }

    const std::shared_ptr<CommandResponseHandler>& GetResponseHandler() const
    {
        return m_responseHandler;
    }

private:
    const std::weak_ptr<klinterprocessbase::InterProcessBase> m_endpoint;
    const std::shared_ptr<CommandResponseHandler> m_responseHandler;
    SessionValues m_session;
};

}  // namespace Detail
}  // namespace klguibackend
