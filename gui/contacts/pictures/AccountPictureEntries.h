#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "gui/contacts/pictures/AccountPictureTypes.h"

namespace klgui
{

// What the picture cache knows of one size of one account's picture. A new
// entry has every field zero or empty.
struct PictureEntry
{
    // Picture flags -> the picture last made with them; key 0 is the picture
    // as fetched. Only weak: a picture lives as long as a caller holds it.
    std::map<unsigned, std::weak_ptr<PictureContainer>> variants;
    // The picture file's bytes while they are in memory; empty when not
    // loaded.
    std::shared_ptr<klhelper::ByteArrayTuple> data;
    // The picture file's name inside the account's cache folder.
    std::string fileName;
    std::string mimeType;
    bool downloading = false;
    // Downloads started for this size since the entry was made or the count
    // was reset.
    unsigned attempts = 0;
    // The bytes are available, in `data` or in the file.
    bool stored = false;
    // `data` was unused by any picture at the last cleanup.
    bool releaseMark = false;
};

// What the picture cache knows of one account.
struct AccountEntry
{
    // Running uploads of this account that were applied locally; while above
    // 0 the address and pictures stay and no download starts.
    std::int32_t uploadCount = 0;
    // The base address last accepted (UTF-8).
    std::string baseURL;
    // Size (as the caller gave it) -> entry.
    std::map<unsigned, PictureEntry> pictures;
};

// Account ID -> entry.
using AccountPictureMap = std::map<std::uint32_t, AccountEntry>;

}  // namespace klgui
