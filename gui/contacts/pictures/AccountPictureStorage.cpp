/*
 * Keeps one cache folder of account pictures on disk: a JSON index and one file per picture body.
 * Reading goes from file text to document, version check, accounts and pictures, and fills the
 * caller's map in place, so entries read before a failure stay in it. Writing turns the map into a
 * document while gathering the set of paths in use, replaces the index, and then deletes the
 * regular files outside that set. The methods share no state beyond the folder, the map and that
 * set, which their callers pass along.
 */
#include "gui/contacts/pictures/AccountPictureStorage.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <system_error>

#include <json/json.h>

#include "core/identity/Guid.h"
#include "core/logging/Logging.h"
#include "platform/files/AtomicFile.h"
#include "settings/json/JsonText.h"

namespace klgui
{
// Named, not anonymous: the layer is compiled in unity batches.
namespace picturestorage
{
namespace fs = std::filesystem;

// The reader and the writer share these names, so they are the file format. Renaming one makes
// indexes already on disk read as if the member were missing; for the version member that means 0,
// and the whole index is turned down.
constexpr const char* kVersion = "Version";
constexpr const char* kAccounts = "Accounts";
constexpr const char* kAccountId = "AccountId";
constexpr const char* kBaseURL = "BaseURL";
constexpr const char* kPictures = "Pictures";
constexpr const char* kPictureSize = "PictureSize";
constexpr const char* kPictureMimeType = "PictureMimeType";
constexpr const char* kPictureFileName = "PictureFileName";
// The files hold the user's contacts' pictures: for the user alone.
constexpr unsigned kFilePermissions = 0600;

// Replaces the file whole: a reader, or the next start after a crash, finds
// the old or the new file, never one cut short.
bool ReplaceFile(const wchar_t* who, const std::string& path, const std::string& bytes)
{
    const int error = klplatform::ReplaceFileAtomically(path, bytes, kFilePermissions);
    if (error != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"%1%: File could not be written: %2% (%3%)") % who %
                          path % std::string(std::strerror(error)),
                      klhelper::LogLevelError);
        return false;
    }
    return true;
}
constexpr const char* kDefaultMimeType = "image/jpeg";

// The writer and the cleanup both build their paths here, because CleanupUnusedFiles compares them
// as plain text. The path operator lets an absolute right side replace the folder ("/cache" with
// "/x" gives "/x"), so a name read from an index has to pass IsPlainFileName first.
std::string JoinPath(const std::string& folder, const std::string& name)
{
    return (fs::path(folder) / name).string();
}

// A member of an object, or null when the value is no object or lacks it.
// Indexing a value of another type would throw.
const Json::Value& Member(const Json::Value& object, const char* name)
{
    // Static, because a reference to it is returned and must outlast the call. The other
    // references returned point into the object and last no longer than it does.
    static const Json::Value null;
    if (!object.isObject())
    {
        return null;
    }
    const Json::Value* member = object.find(name, name + std::char_traits<char>::length(name));
    return member ? *member : null;
}

// jsoncpp's own conversion (a real number by its integral part), without
// the exception it throws for a value that does not convert (an object as a
// number, a negative number or one of 2^32 and more as unsigned).
std::optional<unsigned> AsUnsigned(const Json::Value& value)
{
    // Null converts to 0 and true to 1, and 64.9 is read as 64. A string is turned down even when
    // it holds digits.
    if (!value.isConvertibleTo(Json::uintValue))
    {
        return std::nullopt;
    }
    return value.asUInt();
}

// Text only: jsoncpp would also turn a number into its digits, where the
// index never holds one.
std::optional<std::string> AsString(const Json::Value& value)
{
    // Null passes and comes out as an empty string, so callers see no difference between a missing
    // member and an empty text.
    if (!value.isString() && !value.isNull())
    {
        return std::nullopt;
    }
    return value.asString();
}

// Null stands for an empty array in the index.
bool IsArrayOrNull(const Json::Value& value)
{
    return value.isArray() || value.isNull();
}

}  // namespace picturestorage

// A failure up to the parse returns before the map is touched. After that the map can have gained
// entries although the result is false, so a caller who wants all or nothing has to read into a
// separate map.
bool AccountPictureStorage::ReadPictures(const std::string& folder, AccountPictureMap& accounts)
{
    if (folder.empty())
    {
        klhelper::Log(L"AccountPictureStorage::ReadPictures. No cache folder given",
                      klhelper::LogLevelWarning);
        return false;
    }
    const std::string indexPath = picturestorage::JoinPath(folder, kIndexFileName);
    Json::Value document;
    if (!ReadJsonFile(indexPath, document))
    {
        klhelper::Log(
            klhelper::LogFormat(
                L"AccountPictureStorage::ReadPictures. Metafile %1% could not be parsed.") %
                indexPath,
            klhelper::LogLevelError);
        return false;
    }
    return ReadIndexDocument(document, accounts);
}

bool AccountPictureStorage::ReadIndexDocument(const Json::Value& document,
                                              AccountPictureMap& accounts)
{
    // The text "2" does not convert and is turned down like version 1; version 3 is read by the
    // same member names as 2.
    const auto version =
        picturestorage::AsUnsigned(picturestorage::Member(document, picturestorage::kVersion));
    // A missing member reads as null, which converts to 0.
    if (!version || *version < kIndexVersion)
    {
        return false;
    }
    return ReadAccountPicturesMapFromJson(document, accounts);
}

bool AccountPictureStorage::ReadJsonFile(const std::string& path, Json::Value& document)
{
    std::ifstream stream(path, std::ios::in | std::ios::binary);
    if (!stream)
    {
        klhelper::Log(klhelper::LogFormat(
                          L"AccountPictureStorage::ReadJsonFile: Failed to open stream onto %1%") %
                          path,
                      klhelper::LogLevelError);
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(stream)),
                           std::istreambuf_iterator<char>());
    if (stream.bad() || !klhelper::ReadJsonText(text, document))
    {
        klhelper::Log(klhelper::LogFormat(
                          L"AccountPictureStorage::ReadJsonFile: File could not be parsed: %1%.") %
                          path,
                      klhelper::LogLevelError);
        return false;
    }
    return true;
}

bool AccountPictureStorage::ReadAccountPicturesMapFromJson(const Json::Value& document,
                                                           AccountPictureMap& accounts)
{
    // A null list, from a missing member or an index written without accounts, is valid: the loop
    // runs zero times, 0 equals the list's size, and the result is true.
    const Json::Value& list = picturestorage::Member(document, picturestorage::kAccounts);
    if (!(document.isObject() || document.isNull()) || !picturestorage::IsArrayOrNull(list))
    {
        klhelper::Log(L"AccountPictureStorage::ReadAccountPicturesMapFromJson: Invalid json",
                      klhelper::LogLevelError);
        return false;
    }
    unsigned read = 0;
    for (const Json::Value& account : list)
    {
        if (ReadAccountPicturesFromJson(account, accounts))
        {
            ++read;
        }
    }
    klhelper::Log(
        klhelper::LogFormat(
            L"AccountPictureStorage::ReadAccountPicturesMapFromJson: %1%/%2% accounts read") %
            read % list.size(),
        klhelper::LogLevelVerbose);
    return read == list.size();
}

bool AccountPictureStorage::ReadAccountPicturesFromJson(const Json::Value& account,
                                                        AccountPictureMap& accounts)
{
    const auto accountId =
        picturestorage::AsUnsigned(picturestorage::Member(account, picturestorage::kAccountId));
    const auto baseURL =
        picturestorage::AsString(picturestorage::Member(account, picturestorage::kBaseURL));
    const Json::Value& pictures = picturestorage::Member(account, picturestorage::kPictures);
    // The other two tests do not replace the object test. For an account that is a bare number,
    // each Member call gives null, which converts to id 0 and an empty address, and an account 0
    // would be entered.
    if (!account.isObject() || !accountId || !baseURL)
    {
        klhelper::Log(L"AccountPictureStorage::ReadAccountPicturesFromJson: Invalid json",
                      klhelper::LogLevelError);
        return false;
    }
    // Looked up only after the checks, so a rejected account leaves no empty entry behind. An id
    // already in the map, from the caller or from earlier in the list, reuses its entry: the
    // address is replaced and the pictures are merged by size.
    AccountEntry& entry = accounts[*accountId];
    entry.baseURL = *baseURL;
    if (!picturestorage::IsArrayOrNull(pictures))
    {
        // The base address stays: the cache then downloads the pictures again.
        klhelper::Log(L"AccountPictureStorage::ReadAccountPicturesFromJson: Invalid json",
                      klhelper::LogLevelError);
        return false;
    }
    bool allRead = true;
    for (const Json::Value& picture : pictures)
    {
        // The account's other pictures are still read.
        allRead = ReadPicture(picture, entry.pictures) && allRead;
    }
    return allRead;
}

bool AccountPictureStorage::ReadPicture(const Json::Value& picture,
                                        std::map<unsigned, PictureEntry>& pictures)
{
    const auto fileName =
        picturestorage::AsString(picturestorage::Member(picture, picturestorage::kPictureFileName));
    const auto size =
        picturestorage::AsUnsigned(picturestorage::Member(picture, picturestorage::kPictureSize));
    auto mimeType =
        picturestorage::AsString(picturestorage::Member(picture, picturestorage::kPictureMimeType));
    // A picture that is no object needs no test of its own: its members read as null, the file
    // name comes out empty, and IsPlainFileName refuses it. Refusing here keeps names that lead
    // out of the folder from entering the map.
    if (!fileName || !size || !mimeType || !IsPlainFileName(*fileName))
    {
        klhelper::Log(L"AccountPictureStorage::ReadPicture: Invalid picture entry",
                      klhelper::LogLevelWarning);
        return false;
    }
    if (mimeType->empty())
    {
        *mimeType = picturestorage::kDefaultMimeType;
    }
    // The entry may exist already. What it held under variant 0 is dropped together with the old
    // file name, so that it does not stand for the file named now.
    PictureEntry& entry = pictures[*size];
    entry.stored = true;
    entry.variants.erase(0);
    entry.fileName = *fileName;
    entry.mimeType = *mimeType;
    return true;
}

bool AccountPictureStorage::IsPlainFileName(const std::string& name)
{
    // The explicit length 3 puts the zero byte into the set of forbidden characters; built from
    // the literal alone, the string would end before it. "a/b.dat" is refused for the separator at
    // position 1, "a..b" by the test before.
    return !name.empty() && name != "." && name.find("..") == std::string::npos &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

bool AccountPictureStorage::WritePictures(const std::string& folder,
                                          const AccountPictureMap& accounts)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error))
    {
        klhelper::Log(
            klhelper::LogFormat(
                L"AccountPictureStorage::WritePictures: Failed to create cache folder %1%.") %
                folder,
            klhelper::LogLevelError);
        return false;
    }
    Json::Value document(Json::objectValue);
    document[picturestorage::kVersion] = kIndexVersion;
    std::set<std::string> used;
    // The results are kept and joined at the end, because joining the calls themselves with &&
    // would skip the later steps after a failure. The order matters too: this step fills the set
    // that the cleanup reads, and the index is replaced before files the old one named are
    // deleted.
    const bool written = WriteAccountPicturesMapToJson(accounts, document, folder, used);
    const std::string indexPath = picturestorage::JoinPath(folder, kIndexFileName);
    // The index lies in the same folder as the pictures, so without this the cleanup would delete
    // it.
    used.insert(indexPath);
    const bool saved = WriteJsonFile(indexPath, document);
    const bool cleaned = CleanupUnusedFiles(folder, used);
    return written && saved && cleaned;
}

bool AccountPictureStorage::WriteAccountPicturesMapToJson(const AccountPictureMap& accounts,
                                                          Json::Value& document,
                                                          const std::string& folder,
                                                          std::set<std::string>& used)
{
    // Stays null when no account is written.
    Json::Value& list = document[picturestorage::kAccounts];
    bool result = true;
    unsigned written = 0;
    for (const auto& [accountId, entry] : accounts)
    {
        Json::Value account(Json::objectValue);
        account[picturestorage::kAccountId] = accountId;
        account[picturestorage::kBaseURL] = entry.baseURL;
        // An account goes in whole or not at all. With size 64 stored and 128 not, it is left out
        // and the result is false. An account without pictures is written, with a null list that
        // reads back as empty.
        if (WritePicturesArray(entry.pictures, account, folder, used))
        {
            list.append(account);
            ++written;
        }
        else
        {
            result = false;
        }
    }
    klhelper::Log(klhelper::LogFormat(L"AccountPictureStorage::WriteAccountPicturesMapToJson: "
                                      L"%1%/%2% accounts written") %
                      written % accounts.size(),
                  klhelper::LogLevelVerbose);
    return result;
}

bool AccountPictureStorage::WritePicturesArray(const std::map<unsigned, PictureEntry>& pictures,
                                               Json::Value& account, const std::string& folder,
                                               std::set<std::string>& used)
{
    // Stays null when no picture is written.
    Json::Value& list = account[picturestorage::kPictures];
    bool result = true;
    for (const auto& [size, entry] : pictures)
    {
        Json::Value picture(Json::objectValue);
        picture[picturestorage::kPictureSize] = size;
        picture[picturestorage::kPictureMimeType] = entry.mimeType;
        // The files of stored pictures count as used even when their
        // account is left out: they go only in a later pass.
        if (WritePictureFileName(entry, picture, folder, used))
        {
            list.append(picture);
        }
        else
        {
            result = false;
        }
    }
    return result;
}

bool AccountPictureStorage::WritePictureFileName(const PictureEntry& entry, Json::Value& picture,
                                                 const std::string& folder,
                                                 std::set<std::string>& used)
{
    // Without a stored file there is no name to index; the caller then drops this picture and
    // reports failure for its account.
    if (!entry.stored)
    {
        return false;
    }
    used.insert(picturestorage::JoinPath(folder, entry.fileName));
    picture[picturestorage::kPictureFileName] = entry.fileName;
    return true;
}

bool AccountPictureStorage::WriteJsonFile(const std::string& path, const Json::Value& document)
{
    std::ostringstream text;
    Json::StyledStreamWriter writer("\t");
    writer.write(text, document);
    return picturestorage::ReplaceFile(L"AccountPictureStorage::WriteJsonFile", path, text.str());
}

bool AccountPictureStorage::CleanupUnusedFiles(const std::string& folder,
                                               const std::set<std::string>& used)
{
    std::error_code error;
    // If the folder cannot be opened, error is set and the iterator equals the end iterator, so
    // the loop is skipped and the failure is reported below. Stepping with increment keeps later
    // errors in the same variable, where ++ would throw.
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error))
    {
        // The entry's own type, not its target's: a link is never followed
        // out of the folder, and subfolders stay.
        const std::filesystem::file_status status = entries->symlink_status(error);
        if (error)
        {
            break;
        }
        const std::string path =
            picturestorage::JoinPath(folder, entries->path().filename().string());
        // With one picture in use, a folder holding the index, that picture and a second ".dat"
        // file loses just the second.
        if (!std::filesystem::is_regular_file(status) || used.count(path) != 0)
        {
            continue;
        }
        std::filesystem::remove(entries->path(), error);
        if (error)
        {
            break;
        }
    }
    if (error)
    {
        klhelper::LogErrorCode(
            L"AccountPictureStorage::CleanupUnusedFiles: Failed to cleanup unsed files.", error);
        return false;
    }
    return true;
}

bool AccountPictureStorage::ReadFile(const std::string& path, klhelper::ByteArrayTuple& data)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status))
    {
        return false;
    }
    const std::uintmax_t length = std::filesystem::file_size(path, error);
    // Only a regular file has a size: the length is taken before opening,
    // since opening a pipe would wait for a writer. The byte array counts
    // in 32 bits; a longer file is no picture of ours.
    if (error || length > std::numeric_limits<std::uint32_t>::max())
    {
        klhelper::Log(
            klhelper::LogFormat(
                L"AccountPictureStorage::ReadFile: File content could not be read: %1%.") %
                path,
            klhelper::LogLevelError);
        return false;
    }
    std::ifstream stream(path, std::ios::in | std::ios::binary);
    if (!stream)
    {
        klhelper::Log(
            klhelper::LogFormat(L"AccountPictureStorage::ReadFile: Failed to open file %1%.") %
                path,
            klhelper::LogLevelError);
        return false;
    }
    // The limit above keeps this cast exact; a length of 4294967296 would turn into 0.
    klhelper::ByteArrayTuple bytes =
        klhelper::ByteArrayTuple::Allocate(static_cast<std::uint32_t>(length));
    stream.read(reinterpret_cast<char*>(bytes.Data()), static_cast<std::streamsize>(length));
    // A file that became shorter since its size was taken fails here, and one that grew is cut at
    // the length taken. An empty file succeeds with no bytes.
    if (static_cast<std::uintmax_t>(stream.gcount()) != length)
    {
        klhelper::Log(
            klhelper::LogFormat(
                L"AccountPictureStorage::ReadFile: File content could not be read: %1%.") %
                path,
            klhelper::LogLevelError);
        return false;
    }
    // Assigned last, so a failed read leaves the caller's data as it was.
    data = bytes;
    return true;
}

// The length is passed along, so a zero byte within a picture does not end the copy. Writing the
// file does not keep it: unless an entry marked as stored names it, the next WritePictures that
// gets as far as the cleanup deletes it.
bool AccountPictureStorage::WriteFile(const std::string& path, const klhelper::ByteArrayTuple& data)
{
    return picturestorage::ReplaceFile(
        L"AccountPictureStorage::WriteFile", path,
        std::string(reinterpret_cast<const char*>(data.Data()), data.Length()));
}

bool AccountPictureStorage::CreateCacheFolder(const std::string& folder)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    // Judged by the type and not by the error code, which may be set for a path that is merely
    // missing. A status that cannot be determined falls through to the creation, whose error is
    // then logged.
    if (std::filesystem::status_known(status) &&
        status.type() != std::filesystem::file_type::not_found)
    {
        return true;
    }
    error.clear();
    std::filesystem::create_directories(folder, error);
    if (error)
    {
        klhelper::Log(
            klhelper::LogFormat(
                L"AccountPictureStorage::CreateCacheFolder: Failed to create cache folder %1%.") %
                folder,
            klhelper::LogLevelError);
        return false;
    }
    return true;
}

std::string AccountPictureStorage::NewPictureFileName()
{
    // Hexadecimal digits, dashes and one extension contain no separator and no double dot, so
    // ReadPicture accepts the name when the index is read back.
    return klhelper::CreateGuidStringUtf8(klhelper::GuidFormatDashes) + ".dat";
}

}  // namespace klgui
