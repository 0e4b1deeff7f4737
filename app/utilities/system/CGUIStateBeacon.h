#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "core/wire/BCommand.h"
#include "core/wire/ipc/GuiStateNotice.h"

namespace klclientbase
{

// Tells another part of the product that the interface is busy with a
// connection step for as long as the step lasts: an active beacon has
// announced itself active, and announces itself inactive when deactivated.
// The announcement is the GUI-state beacon (core/wire/ipc/GuiStateNotice.h);
// derived classes deliver it. SetActive may be called from any thread; the command is sent
// outside the lock.
class CGUIStateBeacon
{
public:
    static constexpr std::uint8_t kCommandType = klhelper::guistate::kType;
    static constexpr std::uint8_t kCommandClass = klhelper::guistate::kClass;

    // Stores the values; sends nothing (derived constructors announce an
    // active beacon, derived destructors call SetActive(false)).
    CGUIStateBeacon(std::int32_t state, std::int32_t detail, bool active);
    virtual ~CGUIStateBeacon() = default;
    CGUIStateBeacon(const CGUIStateBeacon&) = delete;
    CGUIStateBeacon& operator=(const CGUIStateBeacon&) = delete;

    // Sends the state command when the value changes.
    void SetActive(bool active);
    bool IsActive() const;
    // Builds the state command with `active` and passes it to SendCommand.
    void SendState(bool active);

    // The detail code of a connection mode; an unknown mode is logged and
    // gives 0.
    static std::int32_t GetSBPConnectingDetail(std::int32_t connectionMode);

protected:
    virtual void SendCommand(const klhelper::BCommand& command) = 0;

private:
    const std::int32_t m_state;
    const std::int32_t m_detail;
    bool m_active;
    mutable std::mutex m_lock;
};

}  // namespace klclientbase

namespace klshared
{

// The interface's beacon: hands the state command to a sender (the service
// link's IPC endpoint). Announces itself when created active and ends with
// an inactive announcement when it was active.
class CGUIStateBeaconCommon : public klclientbase::CGUIStateBeacon
{
public:
    using Sender = std::function<void(const klhelper::BCommand& command)>;

    CGUIStateBeaconCommon(std::int32_t state, std::int32_t detail, bool active, Sender sender);
    // Sends to the interface processes (mask 2) through the process's IPC
    // endpoint, without a reply; nothing without an endpoint.
    CGUIStateBeaconCommon(std::int32_t state, std::int32_t detail, bool active);
    ~CGUIStateBeaconCommon() override;

protected:
    void SendCommand(const klhelper::BCommand& command) override;

private:
    Sender m_sender;
};

}  // namespace klshared
