// The cloud file picker's answer with a new sign-in (a JSON text of the
// page). Whatever is read must be read again, unchanged, from the form the
// page writes.
#include <cstdint>
#include <string>

#include <json/json.h>

#include "core/text/TextConversion.h"
#include "fuzz/FuzzSupport.h"
#include "gui/widgets/fileshare/CloudFilePickerAnswers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto read = klgui::ReadPickerAuthentication(klhelper::Utf8ToWString(text));
    if (!read)
    {
        return 0;
    }
    Json::Value entry(Json::objectValue);
    entry["provider"] = klhelper::WStringToUtf8(read->provider);
    entry["accessToken"] = klhelper::WStringToUtf8(read->accessToken);
    entry["refreshToken"] = klhelper::WStringToUtf8(read->refreshToken);
    Json::Value root(Json::objectValue);
    root["oauthData"].append(entry);
    const auto again = klgui::ReadPickerAuthentication(
        klhelper::Utf8ToWString(Json::writeString(Json::StreamWriterBuilder(), root)));
    klfuzz::Require(again.has_value());
    klfuzz::Require(again->provider == read->provider);
    klfuzz::Require(again->accessToken == read->accessToken);
    klfuzz::Require(again->refreshToken == read->refreshToken);
    return 0;
}
