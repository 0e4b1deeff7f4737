#include "app/utilities/system/CGUIStateBeacon.h"

#include <map>

#include "core/logging/Logging.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klclientbase
{
namespace
{

const std::map<std::int32_t, std::int32_t> kConnectingDetails = {
    {0, 0}, {1, 1}, {5, 2}, {6, 3}, {7, 4}, {8, 0}, {9, 5}, {10, 7},
};

void AddInt32(klhelper::BCommand& command, std::uint8_t number, std::int32_t value)
{
    std::uint8_t bytes[4];
    klhelper::WriteLE32(bytes, static_cast<std::uint32_t>(value));
    command.AddParam(number, bytes, sizeof(bytes));
}

}  // namespace

CGUIStateBeacon::CGUIStateBeacon(std::int32_t state, std::int32_t detail, bool active)
    : m_state(state), m_detail(detail), m_active(active)
{
}

void CGUIStateBeacon::SetActive(bool active)
{
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        changed = m_active != active;
        m_active = active;
    }
    if (changed)
    {
        SendState(active);
    }
}

bool CGUIStateBeacon::IsActive() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_active;
}

void CGUIStateBeacon::SendState(bool active)
{
    klhelper::BCommand command(kCommandType, kCommandClass, nullptr);
    AddInt32(command, klhelper::guistate::kParamState, m_state);
    const std::uint8_t activeByte = active ? 1 : 0;
    command.AddParam(klhelper::guistate::kParamActive, &activeByte, 1);
    AddInt32(command, klhelper::guistate::kParamDetail, m_detail);
    SendCommand(command);
}

std::int32_t CGUIStateBeacon::GetSBPConnectingDetail(std::int32_t connectionMode)
{
    const auto found = kConnectingDetails.find(connectionMode);
    if (found == kConnectingDetails.end())
    {
        klhelper::Log(
            klhelper::LogFormat(
                L"CGUIStateBeacon::GetSBPConnectingDetail: ConnectionMode %1% not known.") %
                connectionMode,
            klhelper::LogLevelError);
        return 0;
    }
    return found->second;
}

}  // namespace klclientbase

namespace klshared
{

CGUIStateBeaconCommon::CGUIStateBeaconCommon(std::int32_t state, std::int32_t detail, bool active,
                                             Sender sender)
    : CGUIStateBeacon(state, detail, active), m_sender(std::move(sender))
{
    if (active)
    {
        SendState(true);
    }
}

CGUIStateBeaconCommon::CGUIStateBeaconCommon(std::int32_t state, std::int32_t detail, bool active)
    : CGUIStateBeaconCommon(
          state, detail, active,
          [](const klhelper::BCommand& command)
          {
              if (const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint())
              {
                  endpoint->SendCommand(command, ISettingsIpcEndpoint::kInterfaceProcessType);
              }
          })
{
}

CGUIStateBeaconCommon::~CGUIStateBeaconCommon()
{
    SetActive(false);
}

void CGUIStateBeaconCommon::SendCommand(const klhelper::BCommand& command)
{
    if (m_sender)
    {
        m_sender(command);
    }
}

}  // namespace klshared
