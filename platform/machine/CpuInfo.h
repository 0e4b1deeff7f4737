#pragma once

#include <functional>
#include <string>

namespace klplatform
{

// Calls `visit` with the name and value of each "name : value" line of a
// /proc/cpuinfo text, both without surrounding blanks.
void ForEachCpuInfoField(
    const std::string& cpuInfo,
    const std::function<void(const std::string& name, const std::string& value)>& visit);

// The text without leading and trailing blanks (spaces, tabs, line ends).
std::string TrimBlanks(const std::string& text);

// The whole content of /proc/cpuinfo; empty when it cannot be read.
std::string ReadCpuInfo();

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
