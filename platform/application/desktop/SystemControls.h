#pragma once

#include <cstdint>
#include <string>

namespace klplatform
{

// Facts about the machine's hardware that the system reports. Stateless; any
// thread. Each answers 0 or an empty text when the system does not say.

// Number of physical processor cores (hyper-threads not counted).
std::uint32_t PhysicalCpuCount();
// The processor's highest clock rate in Hz.
std::uint64_t MaxCpuFrequencyHz();
// The product name the firmware gives the machine (for example "ThinkPad X1").
std::string HardwareModel();

// The distinct (physical id, core id) pairs of a /proc/cpuinfo text; a text
// without core ids counts its "processor" entries; 0 for a text with neither.
std::uint32_t PhysicalCoreCountFromCpuInfo(const std::string& cpuInfo);
// The largest "cpu MHz" value of a /proc/cpuinfo text in Hz; 0 without one.
std::uint64_t MaxFrequencyHzFromCpuInfo(const std::string& cpuInfo);

}  // namespace klplatform
