#pragma once

#include <climits>
#include <cstdint>
#include <ctime>
#include <string>
#include <type_traits>
#include <vector>

namespace klhelper
{

// A 64-bit file time in two 32-bit halves: 100-nanosecond intervals since
// 1601-01-01 00:00 UTC.
struct FindDataFileTime
{
    std::uint32_t dwLowDateTime = 0;
    std::uint32_t dwHighDateTime = 0;

    std::uint64_t Get() const { return (std::uint64_t{dwHighDateTime} << 32) | dwLowDateTime; }
    void Set(std::uint64_t value)
    {
        dwLowDateTime = static_cast<std::uint32_t>(value);
        dwHighDateTime = static_cast<std::uint32_t>(value >> 32);
    }
};

// The description of one file, folder or drive as the file transfer lists
// it: a fixed 592-byte little-endian record that the transfer code copies
// whole, so its layout must not change.
struct WIN32_FIND_DATA
{
    static constexpr std::uint32_t kAttributeFolder = 0x00000010;
    static constexpr std::uint32_t kAttributeFile = 0x00000080;
    static constexpr std::uint32_t kAttributeDrive = 0x02000000;
    static constexpr std::size_t kNameUnits = 260;

    std::uint32_t dwFileAttributes = 0;
    FindDataFileTime ftCreationTime;
    FindDataFileTime ftLastAccessTime;
    FindDataFileTime ftLastWriteTime;
    std::uint32_t nFileSizeHigh = 0;
    std::uint32_t nFileSizeLow = 0;
    std::uint32_t dwReserved0 = 0;  // 1 marks the home folder entry of the drive list
    std::uint32_t dwReserved1 = 0;
    char16_t cFileName[kNameUnits] = {};  // UTF-16LE with a terminating zero unit
    char16_t cAlternateFileName[14] = {};
};
static_assert(sizeof(WIN32_FIND_DATA) == 592, "the record's wire size");
static_assert(std::is_trivially_copyable<WIN32_FIND_DATA>::value, "the record is copied whole");
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "WIN32_FIND_DATA is copied as little-endian bytes"
#endif

// Stateless operations on local paths and files. Paths are UTF-8. No
// operation throws: file-system errors become the documented results (and a
// log line where noted). Any thread may call them.
class CFileManager
{
public:
    // Results of the checks.
    enum CheckResult : int
    {
        CheckError = 0,
        CheckYes = 1,
        CheckNo = 2
    };
    enum FileTimeSelector : int
    {
        CreationTime = 0,
        LastAccessTime = 1,
        LastWriteTime = 2
    };
    static constexpr int kNoDigitLimit = INT_MAX;

    // "<number> <unit>": the size divided by `divisor` until it is below the
    // divisor (at most up to "TB") and at least `minimumUnit` (1 "Bytes", 2
    // "kB", … 5 "TB") is reached; a divisor of 1024 names the units "KiB",
    // "MiB", "GiB" and "TiB"; one or two truncated decimals beyond Bytes;
    // digits after the first `significantDigits` significant ones become 0.
    // Divisor 0 gives an empty text.
    static std::wstring FormatFileSize(std::uint64_t size, int minimumUnit, int significantDigits,
                                       std::uint64_t divisor, bool oneDecimal);

    // CheckNo when the path does not exist, else whether a FileStream opens it
    // for input; CheckError on a file-system error.
    static int CheckFileReadable(const std::string& path);
    // CheckYes for a folder (following links), CheckNo otherwise.
    static int CheckIsDirectory(const std::string& path);
    // True for a path that begins with a separator; otherwise whether the
    // path's emptiness can be queried.
    static bool IsPathAccessible(const std::string& path);

    static WIN32_FIND_DATA Get_WIN32_FIND_DATA(const std::string& path);
    // Names longer than 259 UTF-16 units are cut (never inside a surrogate
    // pair) so that the terminating zero unit fits.
    static WIN32_FIND_DATA MakeFindData(const std::wstring& name, bool isFolder, bool isDrive,
                                        bool isHome, std::uint64_t size, std::uint32_t unixTime);
    // The root "/" and, when asked, the user's home folder.
    static std::vector<WIN32_FIND_DATA> GetDriveList(bool includeHome);
    static std::wstring GetFindDataFileName(const WIN32_FIND_DATA& data);
    static std::uint64_t GetFindDataFileSize(const WIN32_FIND_DATA& data);
    // The selected time, short date and short time of the current locale;
    // empty for an unknown selector.
    static std::wstring FormatFileTime(const WIN32_FIND_DATA& data, int selector);

    static std::int64_t FileTimeToUnixTime(std::uint64_t fileTime);
    static std::uint64_t UnixTimeToFileTime(std::int64_t unixTime);

    // 0 on a file-system error (logged).
    static std::uint64_t GetFileSize(const std::string& path);
    // Last write time in Unix seconds; the current time on an error (logged).
    static std::time_t GetFileTime(const std::string& path);
    // Sets the last write time; a null time changes nothing.
    static void SetFileTime(const std::string& path, const std::time_t* unixTime);
    // A file's size, or the sum over a folder tree; 0 for "." and ".."
    // entries and paths of 260 or more characters; the sum so far when a
    // file-system error ends the walk.
    static std::uint64_t GetFileOrDirectorySize(const std::string& path);
    // With all missing parents; true also when the folder existed.
    static bool CreateDirectory(const std::string& path);
    // Removes each path (recursively); afterwards the list holds exactly the
    // paths that were deleted. True when every path was deleted.
    static bool DeleteLocalFiles(std::vector<std::string>& paths);
    static bool HasReadWriteAccess(const std::string& path);

    // After the last "/" (else the last backslash); the path when it has none.
    static std::string GetFileName(const std::string& path);
    // Up to and including the last "/" (else backslash); the path when none.
    static std::string GetDirectoryPart(const std::string& path);
    // `fullPath` without the leading `basePath`, which must end on an element
    // boundary ("/a/b" is a prefix of "/a/b/c", not of "/a/bc"); empty when
    // the base is not such a prefix; the full path for an empty base.
    static std::string GetRelativePath(const std::string& basePath, const std::string& fullPath);
    static bool ContainsSlash(const std::string& path);
    static bool StartsWithSeparator(const std::string& path);
    // The root and each name the path iterator yields.
    static int CountPathElements(const std::string& path);
    static void ToSlashSeparators(std::string& path);
    // Through UTF-8 and back, dropping what UTF-8 cannot hold.
    static void RoundTripPath(std::wstring& path);

    static std::wstring GetDownloadDirectory();
    // Open a file, the folder that holds it, or a path with the default
    // application; failures are logged.
    static void OpenFile(const std::wstring& path);
    static void OpenContainingFolder(const std::wstring& path);
    static void OpenPath(const std::wstring& path);

    static std::string CopyPath(const std::string& path) { return path; }
    static std::wstring CopyPathString(const std::wstring& path) { return path; }
    static void NoOpPathHook(const std::string&) {}
    static void NoOpFileHook() {}
};

}  // namespace klhelper
