#include "core/files/FileManagerHelpers.h"

#include <boost/date_time/posix_time/conversion.hpp>
#include <cstdio>
#include <filesystem>

#include "core/files/FileStream.h"
#include "core/logging/Logging.h"
#include "core/system/PlatformUtilities.h"
#include "core/text/PrecomposedText.h"
#include "core/text/TextConversion.h"
#include "core/text/dates/DateTime.h"
#include "platform/application/services/UrlOpener.h"
#include "platform/files/DownloadFolder.h"
#include "platform/files/FileAccess.h"
#include "platform/files/FileSystem.h"
#include "platform/files/PathComponents.h"

namespace klhelper
{
namespace fs = std::filesystem;

namespace
{

constexpr std::uint64_t kFileTimeOfUnixEpoch = 116444736000000000ULL;
constexpr std::int64_t kFileTimeUnitsPerSecond = 10000000;
constexpr std::size_t kMaxSizedPathLength = 260;
// SI units for powers of 1000, IEC names for powers of 1024 (as desktops
// show sizes): 3,000,000 bytes are "3.00 MB" or "2.86 MiB", never "2.86 MB".
const wchar_t* const kSizeUnits[] = {L"None", L"Bytes", L"kB", L"MB", L"GB", L"TB"};
const wchar_t* const kBinarySizeUnits[] = {L"None", L"Bytes", L"KiB", L"MiB", L"GiB", L"TiB"};
constexpr int kLargestUnit = 5;

// The modification time in seconds since 1970; throws like the library's
// calls do.
std::time_t ModificationTimeOf(const std::string& path)
{
    std::time_t time = 0;
    if (const int error = klplatform::ModificationTime(path, time))
    {
        throw fs::filesystem_error("cannot read the modification time", path,
                                   std::error_code(error, std::system_category()));
    }
    return time;
}

// "%u", "%u.%01lu" or "%u.%02lu" of the value and its truncated fraction,
// with 64-bit numbers throughout.
std::string SizeNumberText(std::uint64_t value, std::uint64_t remainder, std::uint64_t divisor,
                           int unit, bool oneDecimal)
{
    char text[64];
    if (unit == 1)
    {
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
        return text;
    }
    const unsigned scale = oneDecimal ? 10 : 100;
    const auto fraction = static_cast<unsigned long long>(
        static_cast<unsigned __int128>(remainder) * scale / divisor);
    std::snprintf(text, sizeof text, oneDecimal ? "%llu.%01llu" : "%llu.%02llu",
                  static_cast<unsigned long long>(value), fraction);
    return text;
}

void LimitSignificantDigits(std::string& number, int limit)
{
    int counted = 0;
    for (char& c : number)
    {
        if (c < '0' || c > '9')
        {
            continue;
        }
        if (counted < limit)
        {
            if (c != '0' || counted > 0)
            {
                ++counted;
            }
        }
        else
        {
            c = '0';
        }
    }
}

std::size_t LastSeparator(const std::wstring& path)
{
    const std::size_t slash = path.rfind(L'/');
    return slash != std::wstring::npos ? slash : path.rfind(L'\\');
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The open tool takes an argument that begins with "-" for an option.
std::string AsOpenArgument(const std::wstring& path)
{
    std::string argument = WStringToUtf8(path);
    if (!argument.empty() && argument.front() == '-')
    {
        argument.insert(0, "./");
    }
    return argument;
}

void OpenWithDefaultApplication(const std::wstring& path)
{
    const std::string argument = AsOpenArgument(path);
    if (argument.empty() || !klplatform::OpenWithDefaultApplication(argument))
    {
        Log(LogFormat(L"CFileManager: could not open %1%") % path, LogLevelError);
    }
}

// Adds the size of the tree below `path` to `sum`; file-system errors throw.
void AddTreeSize(const std::string& path, std::uint64_t& sum)
{
    if (path.empty() || EndsWith(path, "/./") || EndsWith(path, "/../") ||
        path.size() >= kMaxSizedPathLength)
    {
        return;
    }
    if (CFileManager::CheckIsDirectory(path) == CFileManager::CheckYes &&
        CFileManager::IsPathAccessible(path))
    {
        const std::string folder = EndsWith(path, "/") ? path : path + "/";
        for (fs::directory_iterator it(folder), end; it != end; ++it)
        {
            const std::string entry = it->path().string();
            if (fs::is_directory(it->status()))
            {
                AddTreeSize(entry, sum);
            }
            else
            {
                sum += fs::file_size(it->path());
            }
        }
        return;
    }
    sum += fs::file_size(path);
}

}  // namespace

std::wstring CFileManager::FormatFileSize(std::uint64_t size, int minimumUnit,
                                          int significantDigits, std::uint64_t divisor,
                                          bool oneDecimal)
{
    if (divisor == 0)
    {
        return std::wstring();
    }
    int unit = 1;
    std::uint64_t remainder = 0;
    std::uint64_t value = size;
    while (true)
    {
        const bool reducible = value >= divisor;
        if (unit >= kLargestUnit || (!reducible && unit >= minimumUnit))
        {
            break;
        }
        remainder = value % divisor;
        value /= divisor;
        ++unit;
    }
    std::string number = SizeNumberText(value, remainder, divisor, unit, oneDecimal);
    if (significantDigits != kNoDigitLimit)
    {
        LimitSignificantDigits(number, significantDigits);
    }
    const wchar_t* const* units = divisor == 1024 ? kBinarySizeUnits : kSizeUnits;
    return Utf8ToWString(number) + L" " + units[unit];
}

int CFileManager::CheckFileReadable(const std::string& path)
{
    try
    {
        if (!fs::exists(path))
        {
            return CheckNo;
        }
    }
    catch (const fs::filesystem_error&)
    {
        return CheckError;
    }
    FileStream stream;
    return stream.Open(path, std::ios_base::in) ? CheckYes : CheckError;
}

int CFileManager::CheckIsDirectory(const std::string& path)
{
    try
    {
        return fs::is_directory(fs::status(path)) ? CheckYes : CheckNo;
    }
    catch (const fs::filesystem_error&)
    {
        return CheckError;
    }
}

bool CFileManager::IsPathAccessible(const std::string& path)
{
    if (StartsWithSeparator(path))
    {
        return true;
    }
    try
    {
        (void)fs::is_empty(path);
        return true;
    }
    catch (const fs::filesystem_error&)
    {
        return false;
    }
}

WIN32_FIND_DATA CFileManager::Get_WIN32_FIND_DATA(const std::string& path)
{
    bool isFolder = false;
    std::uint64_t size = 0;
    std::time_t lastWrite = 0;
    try
    {
        if (fs::is_directory(fs::status(path)))
        {
            isFolder = true;
        }
        else
        {
            size = GetFileSize(path);
        }
        lastWrite = ModificationTimeOf(path);
    }
    catch (const fs::filesystem_error& error)
    {
        Log(LogFormat(
                L"FileManager.Get_WIN32_FIND_DATA: Get_WIN32_FIND_DATA failed with error %1%") %
                error.what(),
            LogLevelError);
        lastWrite = 0;
    }
    const std::wstring name =
        Utf8ToWString(fs::path(klplatform::WithoutTrailingSlashes(path)).filename().string());
    return MakeFindData(ToPrecomposedText(name), isFolder, false, false, size,
                        static_cast<std::uint32_t>(lastWrite));
}

WIN32_FIND_DATA CFileManager::MakeFindData(const std::wstring& name, bool isFolder, bool isDrive,
                                           bool isHome, std::uint64_t size, std::uint32_t unixTime)
{
    WIN32_FIND_DATA data;
    data.dwFileAttributes =
        isDrive ? WIN32_FIND_DATA::kAttributeDrive
                : (isFolder ? WIN32_FIND_DATA::kAttributeFolder : WIN32_FIND_DATA::kAttributeFile);
    if (isHome)
    {
        data.dwReserved0 = 1;
    }
    if (size != 0)
    {
        data.nFileSizeHigh = static_cast<std::uint32_t>(size >> 32);
        data.nFileSizeLow = static_cast<std::uint32_t>(size);
    }
    if (unixTime != 0)
    {
        data.ftLastWriteTime.Set(UnixTimeToFileTime(unixTime));
    }
    std::string utf16;
    AppendUtf16(name, utf16);
    std::size_t units = std::min(utf16.size() / 2, WIN32_FIND_DATA::kNameUnits - 1);
    auto unitAt = [&utf16](std::size_t index)
    {
        return static_cast<char16_t>(static_cast<unsigned char>(utf16[2 * index]) |
                                     (static_cast<unsigned char>(utf16[2 * index + 1]) << 8));
    };
    if (units < utf16.size() / 2 && units > 0 && unitAt(units - 1) >= 0xD800 &&
        unitAt(units - 1) <= 0xDBFF)
    {
        --units;  // keep the pair whole: leave out its first half as well
    }
    for (std::size_t i = 0; i < units; ++i)
    {
        data.cFileName[i] = unitAt(i);
    }
    return data;
}

std::vector<WIN32_FIND_DATA> CFileManager::GetDriveList(bool includeHome)
{
    std::vector<WIN32_FIND_DATA> drives;
    drives.push_back(MakeFindData(L"/", false, true, false, 0, 0));
    if (includeHome)
    {
        drives.push_back(MakeFindData(GetHomeDirectory(), true, false, true, 0, 0));
    }
    return drives;
}

std::wstring CFileManager::GetFindDataFileName(const WIN32_FIND_DATA& data)
{
    std::size_t units = 0;
    while (units < WIN32_FIND_DATA::kNameUnits - 1 && data.cFileName[units] != 0)
    {
        ++units;
    }
    std::string bytes;
    for (std::size_t i = 0; i < units; ++i)
    {
        bytes.push_back(static_cast<char>(data.cFileName[i] & 0xFF));
        bytes.push_back(static_cast<char>(data.cFileName[i] >> 8));
    }
    return Utf16ToWString(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), false);
}

std::uint64_t CFileManager::GetFindDataFileSize(const WIN32_FIND_DATA& data)
{
    return (std::uint64_t{data.nFileSizeHigh} << 32) + data.nFileSizeLow;
}

std::wstring CFileManager::FormatFileTime(const WIN32_FIND_DATA& data, int selector)
{
    const FindDataFileTime* time = nullptr;
    switch (selector)
    {
        case CreationTime:
            time = &data.ftCreationTime;
            break;
        case LastAccessTime:
            time = &data.ftLastAccessTime;
            break;
        case LastWriteTime:
            time = &data.ftLastWriteTime;
            break;
        default:
            return std::wstring();
    }
    const std::int64_t seconds = FileTimeToUnixTime(time->Get());
    const boost::posix_time::ptime moment =
        boost::posix_time::from_time_t(0) + boost::posix_time::seconds(seconds);
    return FormatPTime(moment, boost::none, false, DateStyleShort, DateStyleShort);
}

std::int64_t CFileManager::FileTimeToUnixTime(std::uint64_t fileTime)
{
    return (static_cast<std::int64_t>(fileTime) - static_cast<std::int64_t>(kFileTimeOfUnixEpoch)) /
           kFileTimeUnitsPerSecond;
}

std::uint64_t CFileManager::UnixTimeToFileTime(std::int64_t unixTime)
{
    return static_cast<std::uint64_t>(unixTime * kFileTimeUnitsPerSecond) + kFileTimeOfUnixEpoch;
}

std::uint64_t CFileManager::GetFileSize(const std::string& path)
{
    try
    {
        return fs::file_size(path);
    }
    catch (const fs::filesystem_error& error)
    {
        LogException(L"CFileManager::GetFileSize", error);
        return 0;
    }
}

std::time_t CFileManager::GetFileTime(const std::string& path)
{
    try
    {
        return ModificationTimeOf(path);
    }
    catch (const fs::filesystem_error& error)
    {
        LogException(L"CFileManager::GetFileTime", error);
        return std::time(nullptr);
    }
}

void CFileManager::SetFileTime(const std::string& path, const std::time_t* unixTime)
{
    if (unixTime == nullptr)
    {
        return;
    }
    try
    {
        if (const int error = klplatform::SetModificationTime(path, *unixTime))
        {
            throw fs::filesystem_error("cannot set the modification time", path,
                                       std::error_code(error, std::system_category()));
        }
    }
    catch (const fs::filesystem_error& error)
    {
        LogException(L"CFileManager::SetFileTime", error);
    }
}

std::uint64_t CFileManager::GetFileOrDirectorySize(const std::string& path)
{
    std::uint64_t sum = 0;
    try
    {
        AddTreeSize(path, sum);
    }
    catch (const fs::filesystem_error&)
    {
        // The walk ends at the first error with what it gathered.
    }
    return sum;
}

bool CFileManager::CreateDirectory(const std::string& path)
{
    try
    {
        fs::create_directories(path);
        return true;
    }
    catch (const fs::filesystem_error&)
    {
        return false;
    }
}

bool CFileManager::DeleteLocalFiles(std::vector<std::string>& paths)
{
    bool allDeleted = true;
    std::vector<std::string> deleted;
    for (const std::string& path : paths)
    {
        try
        {
            // A dangling link counts as present: the link itself is removed.
            if (fs::exists(fs::symlink_status(path)) && fs::remove_all(path) > 0)
            {
                deleted.push_back(path);
                continue;
            }
        }
        catch (const fs::filesystem_error& error)
        {
            LogException(L"CFileManager::DeleteLocalFiles", error);
        }
        allDeleted = false;
    }
    paths.swap(deleted);
    return allDeleted;
}

bool CFileManager::HasReadWriteAccess(const std::string& path)
{
    return klplatform::HasReadWriteAccess(path);
}

std::string CFileManager::GetFileName(const std::string& path)
{
    const std::wstring wide = Utf8ToWString(path);
    const std::size_t separator = LastSeparator(wide);
    return separator == std::wstring::npos ? path : WStringToUtf8(wide.substr(separator + 1));
}

std::string CFileManager::GetDirectoryPart(const std::string& path)
{
    const std::wstring wide = Utf8ToWString(path);
    const std::size_t separator = LastSeparator(wide);
    return separator == std::wstring::npos ? path : WStringToUtf8(wide.substr(0, separator + 1));
}

std::string CFileManager::GetRelativePath(const std::string& basePath, const std::string& fullPath)
{
    if (basePath.empty())
    {
        return fullPath;
    }
    if (fullPath.size() < basePath.size() || fullPath.compare(0, basePath.size(), basePath) != 0)
    {
        return std::string();
    }
    const bool onBoundary = basePath.back() == '/' || fullPath.size() == basePath.size() ||
                            fullPath[basePath.size()] == '/';
    return onBoundary ? fullPath.substr(basePath.size()) : std::string();
}

bool CFileManager::ContainsSlash(const std::string& path)
{
    return path.find('/') != std::string::npos;
}

bool CFileManager::StartsWithSeparator(const std::string& path)
{
    return !path.empty() && (path.front() == '/' || path.front() == '\\');
}

int CFileManager::CountPathElements(const std::string& path)
{
    const fs::path value(path);
    return static_cast<int>(std::distance(value.begin(), value.end()));
}

void CFileManager::ToSlashSeparators(std::string& path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
}

void CFileManager::RoundTripPath(std::wstring& path)
{
    path = Utf8ToWString(WStringToUtf8(path));
}

std::wstring CFileManager::GetDownloadDirectory()
{
    return Utf8ToWString(klplatform::DownloadFolder());
}

void CFileManager::OpenFile(const std::wstring& path)
{
    OpenWithDefaultApplication(path);
}

void CFileManager::OpenContainingFolder(const std::wstring& path)
{
    std::wstring folder = path;
    while (folder.size() > 1 && folder.back() == L'/')
    {
        folder.pop_back();
    }
    const std::size_t slash = folder.rfind(L'/');
    if (slash == std::wstring::npos)
    {
        folder.clear();
    }
    else
    {
        folder.erase(slash == 0 ? 1 : slash);
    }
    OpenWithDefaultApplication(folder);
}

void CFileManager::OpenPath(const std::wstring& path)
{
    OpenWithDefaultApplication(path);
}

}  // namespace klhelper
