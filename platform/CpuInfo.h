#pragma once

#include <string>

namespace klplatform
{

// The processor's brand text (UTF-8); empty when the system does not say.
std::string CpuBrand();

// The value of the first "model name" line of a /proc/cpuinfo text; empty
// when there is none.
std::string CpuBrandFromCpuInfo(const std::string& cpuInfo);

}  // namespace klplatform

namespace klplatform
{

// True when the processor runs 64-bit code: the machine type that uname
// reports is a 64-bit one, or /proc/cpuinfo lists the "lm" (long mode) flag.
bool Is64BitCapableMachine();

}  // namespace klplatform
