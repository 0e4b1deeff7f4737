#include "gui/widgets/fileshare/CloudFilePickerAnswers.h"

#include <json/json.h>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "settings/json/JsonText.h"

namespace klgui
{
namespace cloud = kldatatransceiver::CloudStorage;

namespace
{

constexpr const wchar_t* kAuthenticationFailure = L"Could not parse authentication JSON data.";
constexpr const wchar_t* kFilesFailure = L"Could not parse selected files JSON data.";

void LogFailure(const wchar_t* line)
{
    klhelper::Log(line, klhelper::LogLevelError);
}

// The array under `key` of an object root; null when the text does not
// parse (logged), has another root or no such array.
const Json::Value* ReadArray(const std::wstring& json, const char* key, const wchar_t* failure,
                             Json::Value& root)
{
    if (!klhelper::ReadJsonText(klhelper::WStringToUtf8(json), root) || !root.isObject())
    {
        LogFailure(failure);
        return nullptr;
    }
    const Json::Value* array = root.find(key, key + std::char_traits<char>::length(key));
    if (array == nullptr)
    {
        return nullptr;
    }
    if (!array->isArray())
    {
        LogFailure(failure);
        return nullptr;
    }
    return array;
}

// The string member `name` of an object entry; false when it is missing or
// of another type.
bool ReadText(const Json::Value& entry, const char* name, std::wstring& out)
{
    const Json::Value* member = entry.find(name, name + std::char_traits<char>::length(name));
    if (member == nullptr || !member->isString())
    {
        return false;
    }
    out = klhelper::Utf8ToWString(member->asString());
    return true;
}

bool ReadSize(const Json::Value& entry, std::uint64_t& out)
{
    static constexpr char kSize[] = "size";
    const Json::Value* member = entry.find(kSize, kSize + sizeof kSize - 1);
    // A fraction or a negative number is no byte count; neither is a whole
    // number written as a fraction ("12.0").
    if (member == nullptr ||
        (member->type() != Json::intValue && member->type() != Json::uintValue) ||
        !member->isUInt64())
    {
        return false;
    }
    out = member->asUInt64();
    return true;
}

}  // namespace

std::optional<cloud::CloudStorageAuthentication> ReadPickerAuthentication(const std::wstring& json)
{
    Json::Value root;
    const Json::Value* entries = ReadArray(json, "oauthData", kAuthenticationFailure, root);
    if (entries == nullptr)
    {
        return std::nullopt;
    }
    for (const Json::Value& entry : *entries)
    {
        cloud::CloudStorageAuthentication authentication;
        if (entry.isObject() && ReadText(entry, "provider", authentication.provider) &&
            ReadText(entry, "accessToken", authentication.accessToken) &&
            ReadText(entry, "refreshToken", authentication.refreshToken))
        {
            // Only the first usable entry is saved; the page lists the
            // newest sign-in first.
            return authentication;
        }
        LogFailure(kAuthenticationFailure);
    }
    return std::nullopt;
}

cloud::CloudFileInfoList ReadPickerFiles(const std::wstring& json)
{
    cloud::CloudFileInfoList files;
    Json::Value root;
    const Json::Value* entries = ReadArray(json, "files", kFilesFailure, root);
    if (entries == nullptr)
    {
        return files;
    }
    for (const Json::Value& entry : *entries)
    {
        cloud::CloudFileInfo file;
        if (entry.isObject() && ReadText(entry, "provider", file.provider) &&
            ReadText(entry, "fileName", file.fileName) &&
            ReadText(entry, "downloadUrl", file.downloadUrl) && ReadSize(entry, file.size))
        {
            files.push_back(std::move(file));
            continue;
        }
        LogFailure(kFilesFailure);
    }
    return files;
}

}  // namespace klgui
