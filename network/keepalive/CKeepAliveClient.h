#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/net/ProxyOptions.h"
#include "network/master/CMasterConnectorAsio.h"
#include "network/master/MasterRequest.h"
#include "transport/sessions/keepalive/KeepAliveSessionOutgoing.h"

namespace klhelper
{
class ISettings;
}

namespace Kolmarinth_ClientFunctions
{

// The keep-alive session extended by the conversation with the master: before
// the session connects it asks the master which keep-alive server to use (or,
// without a client ID, registers first), connects to the server the answer
// names, and answers everything else with a later retry (3 s, 24 s when the
// master has no keep-alive server). Answers count only while connecting
// (state 1); a late answer, after a stop for instance, is logged and dropped.
//
// Threads: the keep-alive session's strand. The master's answers are posted
// onto it, so they never race the session's own handlers. Always held by a
// shared pointer; the network side's subclass is the only instance in the
// program.
class CKeepAliveClient : public klasiolib::KeepAliveSessionOutgoing
{
public:
    using LoginAnswer = klnetwork::CMasterConnectorAsio::LoginUserResponse;
    using RegisterAnswer = klnetwork::CMasterConnectorAsio::RegisterUserResponse;

    // The two master requests of the client; the defaults send them to the
    // master. Each handler is called once, on any thread.
    struct MasterRequests
    {
        std::function<void(const klnetwork::MasterRoute&,
                           klnetwork::CMasterConnectorAsio::LoginHandler)>
            login;
        // The route, the client ID the request carries (0: none) and the
        // handler.
        std::function<void(const klnetwork::MasterRoute&, std::int32_t,
                           klnetwork::CMasterConnectorAsio::RegisterHandler)>
            registerUser;
    };

    static constexpr std::uint16_t kMasterKeepAlivePort = 5937;

    CKeepAliveClient(std::shared_ptr<klhelper::ISettings> settings, MasterRequests requests);
    ~CKeepAliveClient() override;

    // The process-wide client (none before start-up and after shutdown).
    static std::shared_ptr<CKeepAliveClient> GetInstance();
    static void SetInstance(std::shared_ptr<CKeepAliveClient> client);
    static void ResetInstance();

    // Strand only. The login answer: kinds 1 and 2 connect, 0 registers
    // anew with the old ID, the rest waits and retries.
    virtual void HandleLoginUserAnswer(const LoginAnswer& answer);
    // Strand only. Kinds 1 and 2 store the new identity and go on with the
    // next master step at once; the rest waits and retries.
    virtual void HandleRegisterUserAnswer(const RegisterAnswer& answer);

    // Clears the attraction GUID (keeping a backup unless `dropBackup`) and
    // the cached client ID; false, changing nothing, when none is set.
    bool ResetAttractionGUID(bool dropBackup);

protected:
    // Called after the cached client ID changed.
    virtual void OnClientIDChanged() {}
    // A registration without a ClientIC.
    virtual void OnClientICMissing() {}
    // The connection kind of the master requests.
    virtual klasiolib::IConnection::PortIndex GetConnectionProtocol() = 0;

    // The master step, run when the session starts connecting and after each
    // wait: login with a client ID, registration without.
    void Connect() override;

    // Strand only: the session's target and its connect.
    void ConnectToKeepAliveServer(const std::string& host, std::uint16_t port);
    // Strand only: the requests with the answers posted back to the strand.
    void SendRegisterRequest(std::int32_t previousClientID);
    void SendLoginRequest();

    klnetwork::MasterRoute MasterRouteNow();
    // The cached client ID, as the settings hold it for this run.
    std::int32_t CachedClientID();
    void SetCachedClientID(std::int32_t clientID);

    klhelper::ISettings& Settings() { return *m_Settings; }
    const std::shared_ptr<klhelper::ISettings>& SettingsPointer() const { return m_Settings; }
    const MasterRequests& Requests() const { return m_Requests; }

    std::optional<klhelper::ProxyOptions> m_MasterProxy;

    // Posts `work` with the answer onto the strand while this object lives.
    template <typename Answer, typename Work>
    std::function<void(const Answer&)> AnswerOnStrand(Work work)
    {
        std::weak_ptr<klasiolib::KeepAliveSession> weak = shared_from_this();
        klhelper::IOStrand* strand = &GetStrand();
        return [weak, strand, work](const Answer& answer)
        {
            if (const auto self = weak.lock())
            {
                strand->Post([self, work, answer]
                             { work(static_cast<CKeepAliveClient&>(*self), answer); });
            }
        };
    }

private:
    const std::shared_ptr<klhelper::ISettings> m_Settings;
    const MasterRequests m_Requests;
};

// The default requests: the login and registration of the master connector.
CKeepAliveClient::MasterRequests DefaultMasterRequests();

}  // namespace Kolmarinth_ClientFunctions
