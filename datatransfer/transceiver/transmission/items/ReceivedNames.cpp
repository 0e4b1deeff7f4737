#include "datatransfer/transceiver/transmission/items/ReceivedNames.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/text/TextConversion.h"

namespace fs = std::filesystem;

namespace kldatatransceiver
{

namespace
{

// Beyond this many numbered attempts the folder is full of copies; the
// caller reports the entry as not stored rather than looping on.
constexpr unsigned kMaxNumberedAttempts = 10000;

bool Exists(const std::string& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

}  // namespace

bool IsAcceptableEntryName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..")
    {
        return false;
    }
    // A control character (NUL ends the name for the file system, a line
    // break forges lines wherever the name is shown) has no place in a name.
    return std::none_of(name.begin(), name.end(),
                        [](wchar_t character)
                        { return character < 0x20 || character == L'/' || character == L'\\'; });
}

std::string JoinEntryPath(const std::wstring& destinationFolder, const std::wstring& name)
{
    if (!IsAcceptableEntryName(name) || destinationFolder.empty())
    {
        return std::string();
    }
    const fs::path folder = fs::path(klhelper::WStringToUtf8(destinationFolder)).lexically_normal();
    const fs::path joined = (folder / klhelper::WStringToUtf8(name)).lexically_normal();
    if (joined.parent_path() != (folder.has_filename() ? folder : folder.parent_path()))
    {
        return std::string();
    }
    return joined.string();
}

std::wstring FreeEntryName(const std::wstring& destinationFolder, const std::wstring& name)
{
    if (!IsAcceptableEntryName(name))
    {
        return std::wstring();
    }
    const std::size_t dot = name.rfind(L'.');
    const bool hasExtension = dot != std::wstring::npos && dot != 0;
    const std::wstring stem = hasExtension ? name.substr(0, dot) : name;
    const std::wstring extension = hasExtension ? name.substr(dot) : std::wstring();
    for (unsigned attempt = 0; attempt <= kMaxNumberedAttempts; ++attempt)
    {
        const std::wstring candidate =
            attempt == 0 ? name : stem + L" (" + std::to_wstring(attempt) + L")" + extension;
        const std::string path = JoinEntryPath(destinationFolder, candidate);
        if (!path.empty() && !Exists(path))
        {
            return candidate;
        }
    }
    return std::wstring();
}

}  // namespace kldatatransceiver
