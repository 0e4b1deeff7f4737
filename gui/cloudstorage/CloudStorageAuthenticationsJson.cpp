#include "gui/cloudstorage/CloudStorageAuthenticationsJson.h"

#include <memory>

#include <json/json.h>

#include "core/text/TextConversion.h"

namespace klgui
{
namespace CloudStorage
{
namespace
{

constexpr const char* kRoot = "oauthData";
constexpr const char* kProvider = "provider";
constexpr const char* kAccessToken = "accessToken";
constexpr const char* kRefreshToken = "refreshToken";

std::wstring TextMember(const Json::Value& object, const char* name)
{
    const Json::Value* member = object.find(name, name + std::char_traits<char>::length(name));
    return member && member->isString() ? klhelper::Utf8ToWString(member->asString())
                                        : std::wstring();
}

}  // namespace

bool ParseAuthentications(const std::wstring& text, Authentications& out)
{
    out.clear();
    const std::string utf8 = klhelper::WStringToUtf8(text);
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    // Deep nesting is no authentication list; keep the reader's recursion small.
    builder["stackLimit"] = 64;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    try
    {
        if (!reader->parse(utf8.data(), utf8.data() + utf8.size(), &root, &errors))
        {
            return false;
        }
    }
    catch (const Json::Exception&)
    {
        return false;
    }
    if (!root.isObject() || !root.isMember(kRoot) || !root[kRoot].isArray())
    {
        return false;
    }
    for (const Json::Value& element : root[kRoot])
    {
        if (!element.isObject())
        {
            continue;
        }
        out.push_back({TextMember(element, kProvider), TextMember(element, kAccessToken),
                       TextMember(element, kRefreshToken)});
    }
    return true;
}

std::wstring SerializeAuthentications(const Authentications& authentications)
{
    if (authentications.empty())
    {
        return std::wstring();
    }
    Json::Value list(Json::arrayValue);
    for (const auto& authentication : authentications)
    {
        Json::Value entry(Json::objectValue);
        entry[kProvider] = klhelper::WStringToUtf8(authentication.provider);
        entry[kAccessToken] = klhelper::WStringToUtf8(authentication.accessToken);
        entry[kRefreshToken] = klhelper::WStringToUtf8(authentication.refreshToken);
        list.append(entry);
    }
    Json::Value root(Json::objectValue);
    root[kRoot] = list;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return klhelper::Utf8ToWString(Json::writeString(writer, root) + "\n");
}

}  // namespace CloudStorage
}  // namespace klgui
