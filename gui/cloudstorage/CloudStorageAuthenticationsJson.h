#pragma once

#include <string>
#include <vector>

#include "datatransfer/cloudstorage/CloudFileInfo.h"

namespace klgui
{
namespace CloudStorage
{

using Authentications = std::vector<kldatatransceiver::CloudStorage::CloudStorageAuthentication>;

// The stored and exchanged form of the cloud-storage authentications:
// {"oauthData":[{"accessToken":…,"provider":…,"refreshToken":…},…]}.
//
// Reads a text that may hold comments; elements of "oauthData" that are not
// objects are skipped, a missing or non-text member reads as empty. False
// (and `out` empty) when the text does not parse or the root holds no
// "oauthData" array. Never throws for malformed input.
bool ParseAuthentications(const std::wstring& text, Authentications& out);
// Compact, members in alphabetical order, ending with a line break; an empty
// list gives an empty text.
std::wstring SerializeAuthentications(const Authentications& authentications);

}  // namespace CloudStorage
}  // namespace klgui
