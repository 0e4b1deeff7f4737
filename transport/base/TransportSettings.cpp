#include "transport/base/TransportSettings.h"

#include "platform/process/SharedSlot.h"
#include "settings/classes/AsioSettings.h"

namespace klasiolib
{
namespace
{
klplatform::SharedSlot<AsioSettings>& TransportSettingsSlot()
{
    static klplatform::SharedSlot<AsioSettings> slot;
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
