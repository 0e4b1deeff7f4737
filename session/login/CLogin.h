#pragma once

#include <atomic>
#include <memory>

namespace klshared
{

class CConnectParam;
class CPseudoSocket;

// One running partner login. So far what the login registry and the
// connect-parameter lookup use: its connect parameters (and through them the
// session ID) and ending it from outside. Any thread.
class CLogin
{
public:
    explicit CLogin(std::shared_ptr<CConnectParam> connectParam);
    virtual ~CLogin();
    CLogin(const CLogin&) = delete;
    CLogin& operator=(const CLogin&) = delete;

    std::shared_ptr<CConnectParam> GetConnectParam() const { return m_connectParam; }

    void SetSocket(std::shared_ptr<CPseudoSocket> socket) { m_socket = std::move(socket); }
    void SetRunning(bool running) { m_running = running; }
    bool IsRunning() const { return m_running; }
    void SetResult(int result) { m_result = result; }

    // When the login has a pseudo socket with a session ID and still runs:
    // tells the interface that the login ended (type 4, class 2; 252 the
    // session ID, 2 = true, 6 = 1) and closes the socket. The login's result.
    virtual int SendLoginEndToGUI();

private:
    const std::shared_ptr<CConnectParam> m_connectParam;
    std::shared_ptr<CPseudoSocket> m_socket;
    std::atomic<bool> m_running{true};
    std::atomic<int> m_result{0};
};

}  // namespace klshared
