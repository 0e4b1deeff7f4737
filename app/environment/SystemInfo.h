#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace klclientbase
{

// Facts about this machine and its user that shared code asks. Any thread:
// the cached values are constants of the machine, so two first callers
// computing them at once store the same value.

// Physical processor cores; read once and kept unless the system said 0.
std::uint32_t GetPhysicalCPUCount();
// The processor's highest clock rate in whole MHz; cached the same way.
std::uint32_t GetMaxCPUFrequencyMHz();
// The first entry of "AppleLanguages" in lower case ("en-us", "zh-hans"),
// "en" when there is none.
std::wstring GetUILanguage();

// A machine value read on the first call and kept, unless it read as 0, in
// which case the next call reads again.
class CachedMachineValue
{
public:
    explicit CachedMachineValue(std::function<std::uint32_t()> read) : m_read(std::move(read)) {}
    std::uint32_t Get();

private:
    std::function<std::uint32_t()> m_read;
    std::atomic<std::uint32_t> m_value{0};
};

}  // namespace klclientbase
