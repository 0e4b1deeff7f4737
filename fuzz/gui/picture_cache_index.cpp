// The picture cache's index "pictures.cache" as it lies in the account's
// cache folder: the input is the file's bytes, read by the same JSON reading
// as the index file. Reading never crashes; every picture read names a plain
// file inside the folder, is marked stored and has a content type; a read
// that reports success found a document of version 2 or later.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <json/json.h>

#include "fuzz/FuzzSupport.h"
#include "gui/contacts/pictures/AccountPictureStorage.h"
#include "settings/json/JsonText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    Json::Value document;
    if (!klhelper::ReadJsonText(std::string(reinterpret_cast<const char*>(data), size), document))
    {
        return 0;
    }
    klgui::AccountPictureMap accounts;
    const bool read = klgui::AccountPictureStorage::ReadIndexDocument(document, accounts);
    if (read && (!document.isObject() || !document.isMember("Version") ||
                 !document["Version"].isConvertibleTo(Json::uintValue) ||
                 document["Version"].asUInt() < klgui::AccountPictureStorage::kIndexVersion))
    {
        std::abort();
    }
    for (const auto& account : accounts)
    {
        for (const auto& picture : account.second.pictures)
        {
            const klgui::PictureEntry& entry = picture.second;
            if (!entry.stored || entry.mimeType.empty() ||
                !klgui::AccountPictureStorage::IsPlainFileName(entry.fileName))
            {
                std::abort();
            }
        }
    }
    return 0;
}
