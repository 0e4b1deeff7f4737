#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/threads/SignalConnectionDeclarations.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{

// The command channel of one session as the session objects see it: sending
// to the network session, reading what it sent, reporting session values and
// closing. CPseudoSocket is the channel over the IPC link; the session
// recorder replaces the reading and sending side.
class CGeneralSocket
{
public:
    // What Receive answers.
    enum ReceiveResult : int
    {
        ReceiveNotOpen = 0,
        ReceiveCommand = 1,
        ReceiveClosing = 2,
        ReceiveClosed = 3,
        ReceiveNothing = 4
    };

    using CommandHandler = std::function<bool(const std::shared_ptr<klhelper::BCommand>&)>;
    using NotifyCallback = std::function<void()>;
    using ResponseCallback = ISettingsIpcEndpoint::ResponseCallback;

    virtual ~CGeneralSocket() = default;

    virtual int Receive(std::shared_ptr<klhelper::BCommand>& out, bool wait) = 0;
    virtual bool Send(klhelper::BCommand& command, std::uint32_t flags,
                      std::uint32_t destinationMask, ResponseCallback callback,
                      std::uint32_t timeoutSeconds) = 0;
    virtual bool Close(bool handover) = 0;
    virtual void Reserved() {}
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() const = 0;
    virtual std::uint32_t GetSocketID() const = 0;
    virtual bool GetHandoverFlag() const = 0;
    virtual std::wstring GetName() const = 0;
    virtual void SetStartTime(std::uint32_t tick) = 0;
    virtual std::uint32_t GetStartTime() const = 0;
    virtual bool IsClosed() const = 0;
    // Why the partner ended the session, where it did so and the socket
    // closed for that; 0 when this side ended it or no reason came.
    virtual std::uint32_t GetPartnerEndReason() const { return 0; }
    virtual void SetSessionFlag(bool flag) = 0;
    virtual bool GetSessionFlag() const = 0;
    virtual void SetSessionValue(std::uint32_t key, std::int64_t value) = 0;
    virtual void SetSessionText(std::uint32_t key, const std::wstring& text) = 0;
    virtual boost::signals2::connection ConnectCommandHandler(CommandHandler handler,
                                                              std::weak_ptr<void> tracked) = 0;
    virtual boost::signals2::connection ConnectNotify(NotifyCallback callback,
                                                      std::weak_ptr<void> tracked) = 0;
};

}  // namespace klshared
