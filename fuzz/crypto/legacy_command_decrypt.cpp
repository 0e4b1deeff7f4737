// Encrypted contact-list commands as the server sends them, decrypted with
// fixed keys: a multiple of 128 bytes is RSA for the machine's own key
// exchange key, anything else a checksum followed by AES-128-CBC under the
// session key. What decrypts is then read as the command record it holds.
// The input is also cut into AES pieces by the sending side's writer: every
// piece must decrypt, checksum and all.
#include <cstdint>
#include <vector>

#include "core/wire/BCommand.h"
#include "crypto/legacy/CEncryption.h"
#include "crypto/legacy/CommandCutting.h"
#include "fuzz/FuzzKeys.h"
#include "fuzz/FuzzSupport.h"

namespace
{

struct FixedKeys
{
    klhelper::CEncryption partner;
    klhelper::ByteArrayTuple sessionKey;
};

const FixedKeys& InstallFixedKeys()
{
    static const FixedKeys keys = []
    {
        klfuzz::SilenceLogging();
        klfuzz::InstallFixedLegacyKeys();
        FixedKeys made;
        made.sessionKey = klhelper::ByteArrayTuple::Copy(klfuzz::kLegacySessionKey,
                                                         sizeof klfuzz::kLegacySessionKey);
        return made;
    }();
    return keys;
}

// What the writer cuts, the reader takes.
void CheckCutPiecesDecrypt(const FixedKeys& keys, const std::uint8_t* data, std::size_t size)
{
    std::vector<klhelper::CCommand> pieces;
    klfuzz::Require(klhelper::WriteChunksEncrypted(pieces, data, static_cast<std::uint32_t>(size),
                                                   keys.sessionKey, klhelper::CommandHeaderBlock{},
                                                   46));
    for (const klhelper::CCommand& piece : pieces)
    {
        // The reader takes a piece without the caller's header block.
        std::vector<std::uint8_t> body(piece.GetData() + sizeof(klhelper::CommandHeaderBlock),
                                       piece.GetData() + piece.GetLength());
        std::uint8_t* plaintext = body.data();
        auto length = static_cast<std::uint32_t>(body.size());
        klfuzz::Require(keys.partner.DeCryptBCommand(plaintext, length, keys.sessionKey));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FixedKeys& keys = InstallFixedKeys();
    if (size > 0 && size <= 4096)
    {
        CheckCutPiecesDecrypt(keys, data, size);
    }
    std::vector<std::uint8_t> buffer(data, data + size);
    std::uint8_t* plaintext = buffer.data();
    auto length = static_cast<std::uint32_t>(buffer.size());
    if (!keys.partner.DeCryptBCommand(plaintext, length, keys.sessionKey))
    {
        return 0;
    }
    klfuzz::Require(plaintext >= buffer.data() &&
                    plaintext + length <= buffer.data() + buffer.size());
    klhelper::BCommand command;
    command.Parse(plaintext, static_cast<std::int32_t>(length));
    return 0;
}
