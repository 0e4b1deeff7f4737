#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace klhelper
{
class CCommand;
}

namespace klasiolib
{

class CUdpConnection;
class EmergingUdpConnection;
class RemoteSession;
class UdpConnectionCreatorBackend;

// The common base of the two UDP set-up front ends (hole puncher, router
// connector): set up with the session, the request flag and two callbacks,
// started, fed the session's set-up commands and stopped; it reports one
// result (1 connected, 2 failed, with the switch-prepared flag) and then
// that it finished, each at most once. Its machine and emerging connection
// are what the front end made at Start.
//
// Threads: the front ends post their work to the emerging connection's
// strand; the callbacks come from there.
class UdpConnectionCreatorFrontend
    : public std::enable_shared_from_this<UdpConnectionCreatorFrontend>
{
public:
    using ResultCallback = std::function<void(std::int32_t, bool)>;
    using FinishedCallback = std::function<void()>;

    UdpConnectionCreatorFrontend() = default;
    virtual ~UdpConnectionCreatorFrontend();
    UdpConnectionCreatorFrontend(const UdpConnectionCreatorFrontend&) = delete;
    UdpConnectionCreatorFrontend& operator=(const UdpConnectionCreatorFrontend&) = delete;

    virtual void SetUp(std::shared_ptr<RemoteSession> session, bool onOwnInitiative,
                       ResultCallback result, FinishedCallback finished) = 0;
    virtual void Start() = 0;
    virtual void ProcessCommand(const klhelper::CCommand& command) = 0;
    virtual void Stop() = 0;
    // Whether the partner's disconnect-switched-to-UDP notice arrived during
    // the set-up; false unless a front end says otherwise.
    virtual bool HasPartnerSwitchedToUdp() const { return false; }

    // The finished connection, its passive flag fixed; none before Start.
    std::shared_ptr<CUdpConnection> GetUdpConnection();

protected:
    void SetMachine(std::shared_ptr<UdpConnectionCreatorBackend> machine,
                    std::shared_ptr<EmergingUdpConnection> connection);

private:
    std::shared_ptr<UdpConnectionCreatorBackend> m_Machine;
    std::shared_ptr<EmergingUdpConnection> m_Connection;
};

}  // namespace klasiolib
