#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace klhelper
{
class BCommand;
class CMD5Hash;
}  // namespace klhelper

namespace klinterprocessbase
{

// The digests of the link's handshake; the two constants come from
// klhelper::Settings::LoadIpcAuthentication.

// MD5 over `challenge` (its bytes) followed by the constant.
std::array<std::uint8_t, 16> LinkDigest(const std::uint8_t* challenge, std::uint32_t length,
                                        const std::array<std::uint8_t, 16>& constant);
// True when `digest` is the digest of the running hash state (left
// unchanged) followed by the constant.
bool VerifyLinkDigest(const klhelper::CMD5Hash& challengeState,
                      const std::array<std::uint8_t, 16>& constant,
                      const klhelper::BCommand& command);

}  // namespace klinterprocessbase
