#pragma once

#include <mutex>
#include <string>

namespace klhelper
{
namespace HelperFuncs
{

// HelperFuncs::WriteToFile while holding `mutex`, so that the texts of every
// writer that passes the same mutex (the connection log of incoming
// sessions) do not interleave. The mutex is released also when the write
// fails (which WriteToFile logs). Any thread.
void WriteToFileLocked(std::mutex& mutex, const std::wstring& directory,
                       const std::wstring& fileName, const std::wstring& text);

}  // namespace HelperFuncs
}  // namespace klhelper
