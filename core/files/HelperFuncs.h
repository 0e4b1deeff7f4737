#pragma once

#include <string>

namespace klhelper
{
namespace HelperFuncs
{

// Appends the UTF-8 form of `text` to the file `fileName` in `directory`,
// creating the directory (with its parents) and the file when missing.
// Never throws: failures are logged.
void WriteToFile(const std::wstring& directory, const std::wstring& fileName,
                 const std::wstring& text);

}  // namespace HelperFuncs
}  // namespace klhelper
