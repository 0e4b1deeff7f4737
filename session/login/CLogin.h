#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/threads/CEvent.h"
#include "session/authentication/IAuthenticationMethod.h"

namespace klhelper
{
class BCommand;
class CThread;
class ISettings;
}  // namespace klhelper

namespace klshared
{

class CConnectParam;
class CGeneralSocket;
class ISessionManager;

// The base of one partner login, shared by the receiving side's login server
// and the connecting side's login client: the login thread, the session's
// command channel to the partner, the version exchange, the stepping of an
// authentication method and how a login that was not handed on ends.
//
// Threads: the login's body runs on a thread of its own ("RunLogin") and
// blocks on the channel's reads and on the login event. Stop and
// SendLoginEndToGUI may come from any thread, also from the login thread
// itself (which then does not wait for itself). Stop ends every wait of the
// login: it sets the login event to 4 and, unless the session was handed on,
// closes the channel, which ends a pending read. Created only as a shared
// object; the thread's body holds a shared reference while it runs.
class CLogin : public std::enable_shared_from_this<CLogin>
{
public:
    // Reads the partner's handler takes while a method runs: true when it
    // took the command.
    using CommandHandler = std::function<bool(const std::shared_ptr<klhelper::BCommand>&)>;

    // What NegotiateVersionServer answers.
    enum VersionResult : int
    {
        VersionIncompatible = 0,
        VersionProtocolError = 1,
        VersionNegotiated = 2
    };

    // Session-channel flags and the process mask of every command to the
    // partner.
    static constexpr std::uint32_t kPartnerChannelFlags = 136;
    static constexpr std::uint32_t kNetworkSideMask = 1;
    // The login event's value that Stop sets.
    static constexpr std::int32_t kStopValue = 4;

    explicit CLogin(std::shared_ptr<CConnectParam> connectParam,
                    std::weak_ptr<ISessionManager> owner = {});
    virtual ~CLogin();
    CLogin(const CLogin&) = delete;
    CLogin& operator=(const CLogin&) = delete;

    // Signals the login to end and waits for its thread (not on the thread
    // itself).
    virtual void Stop();
    // Whether the end of a login not handed on is reported to the network
    // side: on the client side, that is without the server-login flag.
    virtual bool ReportsLoginEnd() const;
    // Ends a login that was not handed on: with a session ID and when the
    // end is reported, tells the network side (type 4, class 2: 252 the
    // session ID, 2 = 1, 6 = 1) and closes the channel; then Stop. Only the
    // first call reports.
    virtual void SendLoginEndToGUI();

    std::uint32_t GetSessionID() const;
    std::shared_ptr<CConnectParam> GetConnectParam() const { return m_connectParam; }
    void SetSocket(std::shared_ptr<CGeneralSocket> socket);
    std::shared_ptr<CGeneralSocket> GetSocket() const;
    bool IsHandedOver() const { return m_handedOver; }
    // The partner's version text as the login client read it.
    std::wstring GetPartnerVersionText() const;

protected:
    // Starts the login thread with `body` (keeping this object alive while
    // it runs); a previous thread is released. False (logged) once the
    // program shuts its logins down: no thread starts then.
    bool StartLoginThread(std::function<void()> body);
    // The login thread's frame around the body: logs, the thread name, the
    // end report of a login not handed on and the registry entry's removal.
    void run(const std::function<void()>& body);

    // Steps the current method to its end; `handler` may take commands of
    // other kinds meanwhile and may be empty.
    klauthentication::AuthenticationStepResult RunAuthenticationMethod(
        const CommandHandler& handler);
    // Installs the method that RunAuthenticationMethod steps (the previous
    // one is deleted).
    void SetAuthenticationMethod(std::unique_ptr<klauthentication::IAuthenticationMethod> method);

    // The server's half of the version exchange.
    int NegotiateVersionServer();

    // To the partner with the login's flags and mask, without a response.
    bool SendToPartner(klhelper::BCommand& command);
    // One command of the partner, blocking; false when the channel closed or
    // the login stopped.
    bool ReceiveFromPartner(std::shared_ptr<klhelper::BCommand>& command);

    void SetHandedOver() { m_handedOver = true; }
    void SetPartnerVersionText(const std::wstring& text);
    // The atomic exchange of the stopped flag: true only for the first call.
    bool MarkStopped() { return !m_stopped.exchange(true); }
    bool IsStopped() const { return m_stopped; }
    klhelper::CEvent& LoginEvent() { return m_loginEvent; }
    std::weak_ptr<ISessionManager> GetOwner() const { return m_owner; }

private:
    const std::weak_ptr<ISessionManager> m_owner;
    mutable std::mutex m_mutex;  // the thread, the socket and the version text
    std::shared_ptr<klhelper::CThread> m_thread;
    std::shared_ptr<CGeneralSocket> m_socket;
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_handedOver{false};
    // The end is reported once, however many paths end the login.
    std::atomic<bool> m_endReported{false};
    const std::shared_ptr<CConnectParam> m_connectParam;
    std::wstring m_partnerVersionText;
    klhelper::CEvent m_loginEvent{true};
    std::unique_ptr<klauthentication::IAuthenticationMethod> m_method;
};

// The common part of the information before authentication (type 49, class
// 4): 1 the program version (setting "Version"), 9 = 1, 11 = 25.
klhelper::BCommand CreateInfoBeforeAuthenticationCommand(klhelper::ISettings& settings);

}  // namespace klshared
