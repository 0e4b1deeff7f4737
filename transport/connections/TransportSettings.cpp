#include "transport/connections/TransportSettings.h"

#include "core/SharedSlot.h"
#include "settings/AsioSettings.h"

namespace klasiolib
{
namespace
{
klhelper::SharedSlot<AsioSettings>& TransportSettingsSlot()
{
    static klhelper::SharedSlot<AsioSettings> slot;
    return slot;
}
}  // namespace

std::shared_ptr<AsioSettings> GetTransportSettings()
{
    return TransportSettingsSlot().Get();
}

void SetTransportSettings(std::shared_ptr<AsioSettings> settings)
{
    TransportSettingsSlot().Set(std::move(settings));
}

std::uint32_t GetTransportClientID()
{
    const auto settings = GetTransportSettings();
    return settings ? static_cast<std::uint32_t>(settings->GetClientID()) : 0;
}

}  // namespace klasiolib
