/*
 * Makes and checks the MD5 digests of the handshake. One function hashes a whole challenge and
 * then the constant; the other goes on from a state that has already taken in the challenge. Both
 * sides must keep that order, or equal inputs give different digests.
 */
#include "ipc/IpcAuthentication.h"

#include "core/wire/BCommand.h"
#include "crypto/hashes/CMD5Hash.h"
#include "ipc/IpcLinkMessages.h"

namespace klinterprocessbase
{

std::array<std::uint8_t, 16> LinkDigest(const std::uint8_t* challenge, std::uint32_t length,
                                        const std::array<std::uint8_t, 16>& constant)
{
    klhelper::CMD5Hash hash;
    hash.Update(challenge, length);
    hash.Update(constant.data(), static_cast<std::uint32_t>(constant.size()));
    std::uint32_t digestLength = 0;
    const std::shared_ptr<std::uint8_t> digest = hash.Final(digestLength);
    std::array<std::uint8_t, 16> result{};
    std::copy(digest.get(), digest.get() + result.size(), result.begin());
    return result;
}

bool VerifyLinkDigest(const klhelper::CMD5Hash& challengeState,
                      const std::array<std::uint8_t, 16>& constant,
                      const klhelper::BCommand& command)
{
    // Update changes the state it is called on, so the constant goes into a copy.
    klhelper::CMD5Hash copy(challengeState);
    copy.Update(constant.data(), static_cast<std::uint32_t>(constant.size()));
    return copy.Verify(command.GetParam(kParamDigest));
}

}  // namespace klinterprocessbase
