#include "core/files/HelperFuncs.h"

#include <boost/filesystem.hpp>
#include <fstream>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

namespace klhelper
{
namespace HelperFuncs
{

void WriteToFile(const std::wstring& directory, const std::wstring& fileName,
                 const std::wstring& text)
{
    boost::filesystem::path filePath;
    try
    {
        const boost::filesystem::path folder(WStringToUtf8(directory));
        if (!boost::filesystem::exists(folder))
        {
            boost::filesystem::create_directories(folder);
        }
        filePath = folder / WStringToUtf8(fileName);
    }
    catch (const boost::filesystem::filesystem_error& error)
    {
        LogException(L"HelperFuncs::WriteToFile()", error);
        return;
    }

    std::ofstream file(filePath.string(),
                       std::ios_base::out | std::ios_base::app | std::ios_base::binary);
    if (!file.is_open())
    {
        Log(L"HelperFuncs::WriteToFile() : Could not open file", LogLevelError);
        return;
    }
    const std::string bytes = WStringToUtf8(text);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
}

}  // namespace HelperFuncs
}  // namespace klhelper
