#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/master/MasterCommand.h"
#include "core/net/ProxyOptions.h"
#include "transport/base/TransportTimer.h"
#include "transport/connections/IConnection.h"
#include "transport/sessions/IProcessCommandHandler.h"

namespace klhelper
{
class CEncryption;
class MasterResponse;
}  // namespace klhelper

namespace klasiolib
{

// The command handler of a one-shot master request session: on connect it
// completes the request with this machine's identity ("ID", "V", "MID",
// "MIDv", "IC"), optionally encrypts it for the master and signs it, sends it
// and waits 5 s for the answer, which it checks and hands to the requester's
// callback exactly once. Codes of its own: 10 the connect failed or the
// session ended first, 14 no answer in time, 99 encryption or the answer's
// signature failed (also: a plain answer to an encrypted request, or no
// master key), 100 an answer without a code. Requests are logged by their
// parameter names only.
//
// Threads: CreateMasterConnect on the caller's thread; everything else on the
// session's strand. The process-wide master key is read and replaced
// atomically from any thread.
class CProcessCommandHandlerMasterConnect : public IProcessCommandHandler
{
public:
    using ReplyHandler = std::function<void(const klhelper::MasterResponse&)>;

    static constexpr std::chrono::seconds kResponseTimeout{5};
    static constexpr std::uint32_t kConnectTimeoutSeconds = 5;
    static constexpr std::uint32_t kEncryptionRoom = 512;

    CProcessCommandHandlerMasterConnect(RemoteSession& session, ReplyHandler reply,
                                        const klhelper::MasterCommand& command);
    ~CProcessCommandHandlerMasterConnect() override;

    // To this machine's master server ("Gatewayname" or the built-in list)
    // on the port of the port index.
    static std::shared_ptr<RemoteSession> CreateMasterConnect(
        ReplyHandler reply, const klhelper::MasterCommand& command,
        IConnection::PortIndex portIndex, const std::optional<klhelper::ProxyOptions>& proxy,
        bool encrypt);
    // The same to a given host and port. None (and the reply, code 10,
    // posted) when no session could be made.
    static std::shared_ptr<RemoteSession> CreateMasterConnect(
        ReplyHandler reply, const klhelper::MasterCommand& command,
        IConnection::PortIndex portIndex, const std::string& host, std::uint16_t port,
        const std::optional<klhelper::ProxyOptions>& proxy, bool encrypt);

    void HandleMasterConnect(ConnectResult result, bool encrypt,
                             const std::shared_ptr<RemoteSession>& session);

    void RemoteSessionEnded(const std::shared_ptr<Carrier>& lastCarrier, bool gracefully) override;
    void StopTimers() override;
    void ReceivedMasterResponse(klhelper::CCommand& command, CarrierType carrierType,
                                const AckPtr& ack) override;

    // Loads the built-in master keys ("UseTestMasterKeys" picks the test
    // servers' pair) as the process-wide master key.
    static void LoadMasterSignatureKey();
    static std::shared_ptr<klhelper::CEncryption> GetMasterKey();
    static void SetMasterKey(std::shared_ptr<klhelper::CEncryption> key);

private:
    void HandleMasterCommandTimeout(const boost::system::error_code& error);
    void Reply(const klhelper::MasterResponse& response);
    void Reply(int code);
    // Ends the session and replies with the code.
    void Fail(int code);

    ReplyHandler m_ReplyHandler;
    klhelper::MasterCommand m_MasterCommand;
    TransportTimer m_ResponseTimer;
    bool m_Encrypted = false;
};

}  // namespace klasiolib
