#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <chrono>

#include <boost/system/error_code.hpp>

#include "core/bytes/ByteArrayTuple.h"
#include "core/threads/SignalConnectionDeclarations.h"
#include "core/wire/BCommand.h"

namespace klencrypt
{
class CryptoKey;
class CryptoKeyMAC;
class CryptoKeyRSA;
}  // namespace klencrypt

namespace klhelper
{
class CRCmdAck;
class RecurringTimer;
}  // namespace klhelper

namespace Kolmarinth_ManagedDevice
{

// The managed-device functions of the service as the interface uses them:
// account commands sent with the account's keys, key and flag look-ups of
// identities, and subscriptions to commands that arrive for the machine.
class ControlCenterImplementationInterface
{
public:
    using Guid = klhelper::BCommand::Guid;

    // An account as the service needs it to send on its behalf. Travels as
    // a command (type 1, class 17) in wire form.
    struct AccountInfo
    {
        std::uint32_t accountID = 0;
        std::uint32_t secondAccountNumber = 0;
        Guid guid{};
        klhelper::ByteArrayTuple accountData;
        std::shared_ptr<klencrypt::CryptoKeyRSA> signatureKey;
        std::uint32_t number6 = 0;
        std::shared_ptr<klencrypt::CryptoKeyMAC> macKey;
        klhelper::ByteArrayTuple data8;
        klhelper::ByteArrayTuple data9;

        klhelper::ByteArrayTuple Serialize() const;
        // Nothing for empty bytes. A record that does not parse is logged and
        // leaves the fields; a key that does not load is logged and stays
        // empty while the other fields are read.
        void Deserialize(const klhelper::ByteArrayTuple& bytes);
    };

    // A command the service received for a subscription, with the
    // acknowledgement the sender waits for (when it asked for one).
    struct CallbackData
    {
        std::uint32_t number1 = 0;
        std::shared_ptr<klhelper::BCommand> command;
        std::uint32_t senderID = 0;
        std::shared_ptr<klhelper::BCommand> secondCommand;
        Guid guid{};
        std::uint32_t number6 = 0;
        std::uint32_t accountID = 0;
        std::uint32_t number8 = 0;
        std::uint32_t number9 = 0;
        std::uint32_t number10 = 0;
        std::shared_ptr<klhelper::CRCmdAck> acknowledgement;

        // A record (or an inner command) that does not parse is logged and
        // leaves the data empty.
        void Deserialize(const klhelper::ByteArrayTuple& bytes);
    };

    using SendHandler =
        std::function<void(const boost::system::error_code&, const klhelper::BCommand&)>;
    using CallbackHandler = std::function<void(const CallbackData&)>;
    using AccountInfoHandler = std::function<void(std::shared_ptr<AccountInfo>, bool)>;
    using KeyHandler = std::function<void(std::shared_ptr<klencrypt::CryptoKeyRSA>)>;
    using FlagsHandler = std::function<void(std::uint32_t)>;

    virtual ~ControlCenterImplementationInterface() = default;

    virtual boost::signals2::connection RegisterCommandCallback(std::uint32_t commandClass,
                                                                std::uint8_t commandType,
                                                                CallbackHandler handler) = 0;
    virtual void SendAccountCommand(std::uint32_t number, const klhelper::BCommand& command,
                                    SendHandler handler, std::shared_ptr<AccountInfo> account) = 0;
    virtual void SendAccountCommandEx(std::uint32_t number, const klhelper::BCommand& command,
                                      SendHandler handler, std::uint32_t secondNumber,
                                      std::shared_ptr<AccountInfo> account) = 0;
    virtual void SendAccountCommandWithReply(std::uint32_t number,
                                             const klhelper::BCommand& command,
                                             std::shared_ptr<AccountInfo> account,
                                             AccountInfoHandler accountHandler,
                                             SendHandler sendHandler) = 0;
    virtual void SendCommandWithIds(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                    const Guid& guid, const klhelper::BCommand& command,
                                    SendHandler handler) = 0;
    virtual void SendKey(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                         std::shared_ptr<klencrypt::CryptoKey> key) = 0;
    virtual void SendValues(std::uint32_t a, std::uint32_t b) = 0;
    virtual void SendReset() = 0;
    virtual void RequestFlags(const Guid& identity, FlagsHandler handler) = 0;
    virtual void RequestKey(const Guid& identity, KeyHandler handler) = 0;
};

// The process-wide registry of send callbacks: each handler waits under an
// ID (from 1, increasing for the life of the process) for the service's
// function-5 reply.
class ControlCenterIPCbase
{
public:
    using SendHandler = ControlCenterImplementationInterface::SendHandler;

    static std::uint32_t RegisterSendCallback(SendHandler handler);
    // Runs and forgets the handler of the ID; nothing for an unknown ID.
    static void InvokeSendCallback(std::uint32_t id, const boost::system::error_code& error,
                                   const klhelper::BCommand& reply);
    static klhelper::BCommand MakeSendCallbackReply(std::uint32_t id,
                                                    const boost::system::error_code& error,
                                                    const klhelper::ByteArrayTuple& reply);
    // An incoming function 5.
    static void HandleSendCallback(const klhelper::BCommand& command);

private:
    static std::mutex s_sendCallbackMutex;
    static std::uint32_t s_sendCallbackCounter;
    static std::map<std::uint32_t, SendHandler> s_sendCallbacks;
};

// The interface's control centre: every operation is a control command of
// type 71 (parameter 1 the function) to the service, and the service's
// type-71 commands come back to the registered handlers.
//
// Threads: operations from any thread; HandleIpcCommand on the link's
// strand. Each map has its own mutex and handlers run after it is released.
// Key, flag and account-information requests that the service leaves
// unanswered for kRequestTimeout are taken out and their handlers get the
// empty answer (no key, 0, an empty account and false), so that a login
// waiting for one ends and the maps do not grow without bound. Send
// callbacks and subscriptions do not time out.
class ControlCenterIPCImplementation
    : public ControlCenterImplementationInterface,
      public ControlCenterIPCbase,
      public std::enable_shared_from_this<ControlCenterIPCImplementation>
{
public:
    // Both bases name the same handler type; one name for it here.
    using SendHandler = ControlCenterImplementationInterface::SendHandler;

    // Sends one command to the service; its command ID, 0 when nothing was
    // sent. `onlyToKnown` sends only while the service is linked.
    using Sender = std::function<std::uint32_t(klhelper::BCommand&, bool onlyToKnown)>;

    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds kRequestTimeout{30};

    // Sends through the process-wide IPC endpoint when `sender` is empty.
    // Without a clock the steady clock is read and a recurring timer on the
    // I/O worker takes out expired requests every second while any wait;
    // with one (tests), the caller runs ExpireRequests itself.
    explicit ControlCenterIPCImplementation(Sender sender = nullptr, Clock clock = nullptr);
    ~ControlCenterIPCImplementation() override;

    boost::signals2::connection RegisterCommandCallback(std::uint32_t commandClass,
                                                        std::uint8_t commandType,
                                                        CallbackHandler handler) override;
    void SendAccountCommand(std::uint32_t number, const klhelper::BCommand& command,
                            SendHandler handler, std::shared_ptr<AccountInfo> account) override;
    void SendAccountCommandEx(std::uint32_t number, const klhelper::BCommand& command,
                              SendHandler handler, std::uint32_t secondNumber,
                              std::shared_ptr<AccountInfo> account) override;
    void SendAccountCommandWithReply(std::uint32_t number, const klhelper::BCommand& command,
                                     std::shared_ptr<AccountInfo> account,
                                     AccountInfoHandler accountHandler,
                                     SendHandler sendHandler) override;
    void SendCommandWithIds(std::uint32_t a, std::uint32_t b, std::uint32_t c, const Guid& guid,
                            const klhelper::BCommand& command, SendHandler handler) override;
    void SendKey(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                 std::shared_ptr<klencrypt::CryptoKey> key) override;
    void SendValues(std::uint32_t a, std::uint32_t b) override;
    void SendReset() override;
    void RequestFlags(const Guid& identity, FlagsHandler handler) override;
    void RequestKey(const Guid& identity, KeyHandler handler) override;

    // A type-71 command from the service.
    void HandleIpcCommand(const klhelper::BCommand& command);

    // Answers every request that has waited kRequestTimeout with the empty
    // answer, after taking it out (each logged). Any thread.
    void ExpireRequests();

private:
    struct CallbackKey
    {
        std::uint32_t commandClass;
        std::uint8_t commandType;
        Guid guid;
        bool operator<(const CallbackKey& other) const;
    };
    struct Signals;
    template <typename Handler>
    struct Pending
    {
        Handler handler;
        std::chrono::steady_clock::time_point deadline;
    };

    std::uint32_t Send(klhelper::BCommand& command, bool onlyToKnown);
    std::chrono::steady_clock::time_point Now() const;
    // Keeps a handler under a new GUID until its answer or its deadline.
    template <typename Handler>
    Guid StorePending(std::mutex& mutex, std::map<Guid, Pending<Handler>>& pending,
                      Handler handler);
    void StartExpiryTimer();
    // Sends a function that carries a send callback; without a send it
    // reports "IPC not available" to the callback at once. True when sent.
    bool SendWithCallback(klhelper::BCommand& message, std::uint32_t callbackID);
    void HandleCallbackData(const klhelper::BCommand& command);
    void HandleAccountInfoReply(const klhelper::BCommand& command);
    void HandleGetKeyCallback(const klhelper::BCommand& command);
    void HandleFlagsReply(const klhelper::BCommand& command);

    const Sender m_sender;
    const Clock m_clock;
    std::mutex m_timerMutex;
    std::shared_ptr<klhelper::RecurringTimer> m_expiryTimer;
    std::mutex m_signalsMutex;
    const std::unique_ptr<Signals> m_signals;
    std::mutex m_accountRequestsMutex;
    std::map<Guid, Pending<AccountInfoHandler>> m_accountRequests;
    std::mutex m_keyRequestsMutex;
    std::map<Guid, Pending<KeyHandler>> m_keyRequests;
    std::mutex m_flagsRequestsMutex;
    std::map<Guid, Pending<FlagsHandler>> m_flagsRequests;
};

// The process-wide control centre, made on first use.
std::shared_ptr<ControlCenterIPCImplementation> GetControlCenterIPC();

}  // namespace Kolmarinth_ManagedDevice
