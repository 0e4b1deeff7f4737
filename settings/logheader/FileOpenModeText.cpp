#include "settings/logheader/FileOpenModeText.h"

#include "core/files/StdioFile.h"
#include "core/text/dates/TimeMicroseconds.h"

namespace klhelper
{

std::string FileModeToString(std::uint32_t openMode, std::uint16_t flags)
{
    const std::uint16_t binary = flags & FileOpenBinary;
    if (openMode > FileOpenAppendRead)
    {
        return binary != 0 ? "b" : "";
    }
    return GetFileOpenModeText(static_cast<int>(openMode), binary);
}

std::int64_t SetTimeStampNow(std::int64_t& stamp)
{
    stamp = GetTimeMicroseconds();
    return stamp;
}

}  // namespace klhelper
