#pragma once

namespace klshared
{

// The number of monitors attached; the headless display has one.
int GetMonitorCount();

}  // namespace klshared
