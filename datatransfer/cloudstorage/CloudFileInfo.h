#pragma once

#include <cstdint>
#include <string>

#include "core/identity/ParticipantIdentifier.h"

namespace kldatatransceiver
{
namespace CloudStorage
{

// A cloud file as picked in the picker page or as another participant
// announced it. Cloud files never travel between participants: the owner
// announces name, size and download address, and whoever wants the file
// downloads it himself.
struct CloudFileInfo
{
    std::wstring fileName;
    std::uint64_t size = 0;
    // Also the file's identity.
    std::wstring downloadUrl;
    // Empty in received records (it is not transmitted).
    std::wstring provider;
    // Invalid for the local picker's choice.
    klhelper::ParticipantIdentifier owner;
};

// One provider's sign-in as the picker page reports it.
struct CloudStorageAuthentication
{
    std::wstring provider;
    std::wstring accessToken;
    std::wstring refreshToken;
};

}  // namespace CloudStorage
}  // namespace kldatatransceiver
