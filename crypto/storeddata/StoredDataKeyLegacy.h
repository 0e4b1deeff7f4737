#pragma once

#include <cstdint>

#include "crypto/deployment/DeploymentDefaults.h"
#include "crypto/keys/CryptoKey.h"

namespace klencrypt
{

// Legacy fixed key of the stored-data encryption (type 4, a data key). The
// 16-byte key block holds four u32 little-endian words: the value and the
// first three configured words when the value is not 0, the four configured
// words when it is. The key also carries the configured IV of its cipher.
// Never exported.
class StoredDataKeyLegacy : public CryptoKey
{
public:
    static constexpr std::uint32_t BlockLength = 16;

    StoredDataKeyLegacy(std::uint32_t value, const klhelper::StoredDataLegacyKeyMaterial& material);
    ~StoredDataKeyLegacy() override;

    // Both fail (reason 7): a legacy key cannot be exported.
    klhelper::ByteArrayTuple ExportFullKey() const override;
    klhelper::ByteArrayTuple ExportEncryptionKey() const override;

    // The shared 16-byte key block; callers only read it.
    klhelper::ByteArrayTuple GetKeyData() const { return m_keyData; }
    // The 16-byte IV of the legacy cipher; callers only read it.
    klhelper::ByteArrayTuple GetInitialisationVector() const { return m_iv; }

private:
    klhelper::ByteArrayTuple m_keyData;
    klhelper::ByteArrayTuple m_iv;
};

}  // namespace klencrypt
