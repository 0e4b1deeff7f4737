#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace klhelper
{
class BCommand;
class CMD5Hash;
class ISettings;
}  // namespace klhelper

namespace klinterprocessbase
{

// The two constants of the link's handshake: the accepting end proves
// itself with `a`, the connecting end with `b`. Both ends read the same
// settings.
struct LinkAuthentication
{
    std::array<std::uint8_t, 16> a{};
    std::array<std::uint8_t, 16> b{};
};

LinkAuthentication LoadLinkAuthentication(const std::shared_ptr<klhelper::ISettings>& settings);

// MD5 over `challenge` (its bytes) followed by the constant.
std::array<std::uint8_t, 16> LinkDigest(const std::uint8_t* challenge, std::uint32_t length,
                                        const std::array<std::uint8_t, 16>& constant);
// True when `digest` is the digest of the running hash state (left
// unchanged) followed by the constant.
bool VerifyLinkDigest(const klhelper::CMD5Hash& challengeState,
                      const std::array<std::uint8_t, 16>& constant,
                      const klhelper::BCommand& command);

}  // namespace klinterprocessbase
