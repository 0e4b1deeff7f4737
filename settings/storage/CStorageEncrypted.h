#pragma once

#include "settings/storage/StorageInterface.h"

namespace klhelper
{

// The encrypted operations of every storage, built on its plain byte-array
// operations. Value-type bit 0x100 selects the per-key encryption (AES-256-
// CBC with PKCS #7 padding and a random IV in front, key from the key
// source for the setting's name); any other value type the built-in-key
// encryption (AES-128-CBC, zero padding, the key source's built-in key).
//
// An encryption failure is logged and thrown (CEncryptionError) and leaves
// the stored value as it was. Stateless; any thread.
class CStorageEncrypted : public StorageInterface
{
public:
    void SaveCryptedString(const std::wstring& key, const std::wstring& value,
                           const PropertyFlags& flags) override;
    std::wstring LoadCryptedString(const std::wstring& key, const PropertyFlags& flags) override;
    void SaveCryptedByteArray(const std::wstring& key, const ByteArrayTuple& value,
                              const PropertyFlags& flags) override;
    ByteArrayTuple LoadCryptedByteArray(const std::wstring& key,
                                        const PropertyFlags& flags) override;
    std::vector<int> LoadCryptedIntVector(const std::wstring& key,
                                          const PropertyFlags& flags) override;
    void SaveCryptedIntVector(const std::wstring& key, const std::vector<int>& value,
                              const PropertyFlags& flags) override;
    std::vector<std::wstring> LoadCryptedStringVector(const std::wstring& key,
                                                      const PropertyFlags& flags) override;
    void SaveCryptedStringVector(const std::wstring& key, const std::vector<std::wstring>& value,
                                 const PropertyFlags& flags) override;

    // The two steps shared by the operations above.
    static ByteArrayTuple Encrypt(const std::wstring& key, const ByteArrayTuple& plain,
                                  const PropertyFlags& flags);
    static ByteArrayTuple Decrypt(const std::wstring& key, const ByteArrayTuple& stored,
                                  const PropertyFlags& flags);
};

}  // namespace klhelper
