#pragma once

#include <optional>
#include <string>

#include "datatransfer/cloudstorage/CloudFileInfo.h"
#include "datatransfer/cloudstorage/CloudStorageFileInfoTransceiver.h"

namespace klgui
{

// The two answers of the cloud file picker's page, read type-checked. The
// page is outside input: a text that does not parse, a root that is not an
// object, an array of the wrong type or an entry whose members have the
// wrong types is refused and logged (level 300) with the reader's line,
// never trusted in part. Neither reader throws.

// "oauthData": one object per connected storage, each with the strings
// "provider", "accessToken" and "refreshToken". The answer is the first
// entry whose three members are strings; entries of other types are
// skipped (logged). Empty when the text does not parse, has no such array
// or the array holds no usable entry: nothing is to be saved then.
std::optional<kldatatransceiver::CloudStorage::CloudStorageAuthentication> ReadPickerAuthentication(
    const std::wstring& json);

// "files": one object per chosen file, with the strings "provider",
// "fileName" and "downloadUrl" and "size" an unsigned 64-bit integer. The
// list keeps the array's order; entries of other types are skipped
// (logged). Every owner is the invalid participant (the picker's own
// choice). Empty when the text does not parse or has no such array.
kldatatransceiver::CloudStorage::CloudFileInfoList ReadPickerFiles(const std::wstring& json);

}  // namespace klgui
