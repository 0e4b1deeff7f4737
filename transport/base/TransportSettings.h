#pragma once

#include <cstdint>
#include <memory>

namespace klasiolib
{

class AsioSettings;

// The process-wide reference to the transport settings: empty at start, set
// by the network start-up to the settings object it creates, released at
// exit. Transport code reads its settings through it. Any thread.
std::shared_ptr<AsioSettings> GetTransportSettings();
void SetTransportSettings(std::shared_ptr<AsioSettings> settings);

// The machine's client ID ("ClientID") from the transport settings; 0 while
// none are installed.
std::uint32_t GetTransportClientID();

}  // namespace klasiolib
