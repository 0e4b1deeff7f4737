#pragma once

#include <cstdint>
#include <string>

namespace klnetwork
{

// What a partner brought for support access when the master routed it to
// this machine. A plain routed or LAN request leaves it empty; a buddy route
// request fills the first two words and the wide text.
struct PartnerAccessRecord
{
    std::uint32_t word1 = 0;
    std::uint32_t word2 = 0;
    std::uint32_t word3 = 0;
    std::string utf8Text;
    std::uint32_t unused1 = 0;
    std::uint32_t unused2 = 0;
    std::uint32_t unused3 = 0;
    std::uint32_t lastWord = 0;
    std::wstring wideText;
};

}  // namespace klnetwork
