#include "core/wire/BCommandWireForm.h"

#include <algorithm>
#include <string>

#include "core/logging/Logging.h"

namespace klhelper
{
namespace wireform
{

namespace
{

// Fewer trailing bytes than this may be zero padding.
constexpr std::size_t kPaddingBytes = 16;

// Trailing bytes of a parsed command, each as one character.
std::wstring DumpBytes(const std::uint8_t* bytes, std::size_t count)
{
    return std::wstring(bytes, bytes + count);
}

}  // namespace

void ReportTrailingBytes(const std::uint8_t* bytes, std::size_t count)
{
    if (count == 0 || GetLogLevel() > LogLevelCritical)
    {
        return;
    }
    const std::uint8_t* checkedEnd = bytes + std::min(count, kPaddingBytes);
    if (std::any_of(bytes, checkedEnd, [](std::uint8_t byte) { return byte != 0; }))
    {
        Log(L"BCommand::Deserialize: Not all bytes left are NULL. Dump: " + DumpBytes(bytes, count),
            LogLevelCritical);
    }
    if (count >= kPaddingBytes)
    {
        Log(L"BCommand::Deserialize: Too many bytes left " + std::to_wstring(count) + L" Dump: " +
                DumpBytes(bytes, count),
            LogLevelCritical);
    }
}

}  // namespace wireform
}  // namespace klhelper
