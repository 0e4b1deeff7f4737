#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace klgui
{

// The control panel of an incoming session; what the interface asks of it so
// far is the connection mode of the session it serves (9 a meeting). One per
// process while a session is served: empty until created. Any thread.
class CServerControl
{
public:
    explicit CServerControl(std::uint32_t connectionMode) : m_connectionMode(connectionMode) {}

    static std::shared_ptr<CServerControl> GetInstance();
    static void SetInstance(std::shared_ptr<CServerControl> control);

    std::uint32_t GetConnectionMode() const { return m_connectionMode; }

private:
    const std::uint32_t m_connectionMode;
};

}  // namespace klgui
