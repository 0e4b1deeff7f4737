// The cloud file picker's answer with the chosen files (a JSON text of the
// page). Whatever is read must be read again, unchanged and in its order,
// from the form the page writes.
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
    const auto files = klgui::ReadPickerFiles(klhelper::Utf8ToWString(text));
    Json::Value root(Json::objectValue);
    Json::Value& list = root["files"] = Json::Value(Json::arrayValue);
    for (const auto& file : files)
    {
        klfuzz::Require(file.owner == klhelper::ParticipantIdentifier());
        Json::Value entry(Json::objectValue);
        entry["provider"] = klhelper::WStringToUtf8(file.provider);
        entry["fileName"] = klhelper::WStringToUtf8(file.fileName);
        entry["downloadUrl"] = klhelper::WStringToUtf8(file.downloadUrl);
        entry["size"] = Json::UInt64(file.size);
        list.append(entry);
    }
    const auto again = klgui::ReadPickerFiles(
        klhelper::Utf8ToWString(Json::writeString(Json::StreamWriterBuilder(), root)));
    klfuzz::Require(again.size() == files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        klfuzz::Require(again[i].fileName == files[i].fileName);
        klfuzz::Require(again[i].provider == files[i].provider);
        klfuzz::Require(again[i].downloadUrl == files[i].downloadUrl);
        klfuzz::Require(again[i].size == files[i].size);
    }
    return 0;
}
