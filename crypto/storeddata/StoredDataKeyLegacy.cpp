#include "crypto/storeddata/StoredDataKeyLegacy.h"

#include "core/bytes/ValueSerialization.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"

namespace klencrypt
{

StoredDataKeyLegacy::StoredDataKeyLegacy(std::uint32_t value,
                                         const klhelper::StoredDataLegacyKeyMaterial& material)
    : CryptoKey(KeyTypeStoredDataLegacy, false),
      m_keyData(klhelper::ByteArrayTuple::Allocate(BlockLength)),
      m_iv(klhelper::ByteArrayTuple::Copy(material.iv.data(),
                                          static_cast<std::uint32_t>(material.iv.size())))
{
    std::uint32_t words[4] = {material.words[0], material.words[1], material.words[2],
                              material.words[3]};
    if (value != 0)
    {
        words[3] = words[2];
        words[2] = words[1];
        words[1] = words[0];
        words[0] = value;
    }
    for (std::size_t i = 0; i < 4; ++i)
    {
        klhelper::WriteLE32(m_keyData.Data() + 4 * i, words[i]);
    }
}

StoredDataKeyLegacy::~StoredDataKeyLegacy() = default;

klhelper::ByteArrayTuple StoredDataKeyLegacy::ExportFullKey() const
{
    throw CryptoException(
        "StoredDataKeyLegacy::ExportFullKey: The method or operation is not implemented.",
        CryptoReasonNotAvailable);
}

klhelper::ByteArrayTuple StoredDataKeyLegacy::ExportEncryptionKey() const
{
    throw CryptoException(
        "StoredDataKeyLegacy::ExportEncryptionKey: The method or operation is not implemented.",
        CryptoReasonNotAvailable);
}

}  // namespace klencrypt
