#include "app/utilities/WriteToFileLocked.h"

#include "core/files/HelperFuncs.h"

namespace klhelper
{
namespace HelperFuncs
{

void WriteToFileLocked(std::mutex& mutex, const std::wstring& directory,
                       const std::wstring& fileName, const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    WriteToFile(directory, fileName, text);
}

}  // namespace HelperFuncs
}  // namespace klhelper
