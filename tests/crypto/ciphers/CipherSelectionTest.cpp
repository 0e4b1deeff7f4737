/*
 * Checks which cipher class CreateCipher picks for a key and a block cipher mode, and how it fails
 * when there is none. A table pairs key factories and modes with either an expected class or an
 * expected error. The loop builds the key, then either expects the exception or compares the
 * dynamic type, encrypts a short text and, where the key allows it, decrypts it again.
 */
#include "crypto/ciphers/CipherSelection.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

#include "core/bytes/ByteArray.h"
#include "crypto/ciphers/CipherAESCBC.h"
#include "crypto/ciphers/CipherAESCCM.h"
#include "crypto/ciphers/CipherAESEAX.h"
#include "crypto/ciphers/CipherAESGCM.h"
#include "crypto/ciphers/CipherPassword.h"
#include "crypto/ciphers/CipherRSA.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/keys/CryptoKeyMAC.h"
#include "crypto/storeddata/StoredDataCipherLegacy.h"
#include "crypto/storeddata/StoredDataKeyFactory.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/crypto/storeddata/StoredDataTestSupport.h"

namespace
{

using namespace klencrypt;
using kltest::ToTuple;

// A key of any type number, of no key class the cipher could use.
class TypeOnlyKey : public CryptoKey
{
public:
    // The number goes straight to the base class, so a case can present a type that no matching
    // key class stands behind.
    explicit TypeOnlyKey(int type) : CryptoKey(type, false) {}
    klhelper::ByteArrayTuple ExportFullKey() const override { return {}; }
    klhelper::ByteArrayTuple ExportEncryptionKey() const override { return {}; }
};

struct SelectionCase
{
    const char* name;
    std::function<std::shared_ptr<CryptoKey>()> makeKey;
    int mode;
    // Decides the path through the loop: when null, `error` must be set, since it is turned into a
    // std::string; otherwise `error` is not read.
    const std::type_info* cipherType;  // null: CreateCipher fails with `error`
    const char* error;
    bool roundTrip;  // the key can decrypt what the cipher encrypted
};

TEST(CipherSelectionTest, CipherFollowsKeyTypeAndMode)
{
    const auto aes = [] { return StoredDataKeyFactory::CreateAESKey(false); };
    const auto password = [] { return StoredDataKeyFactory::CreatePasswordKey(L"secret"); };
    const auto legacy = [] { return StoredDataKeyFactory::CreateLegacyKey(7); };
    const auto master = [] { return StoredDataKeyFactory::CreateWellKnownKey(0); };
    const auto rsa = [] { return std::shared_ptr<CryptoKey>(kltest::SharedRsaKeyPair()); };
    const auto mac = [] {
        return std::make_shared<CryptoKeyMAC>(
            klhelper::ByteArray(ToTuple(std::string("k")), false));
    };
    const char* const unknownType = "CreateCipher: Unknown KeyType";
    // Modes 0 and 5 sit just outside the accepted range 1 to 4. The RSA row reuses mode 5, which
    // AES rejects, to show that the mode plays no part there; the password and legacy rows do the
    // same with 9 and 0.
    const SelectionCase cases[] = {
        {"AES, mode 1", aes, 1, &typeid(CipherAESCBC), nullptr, true},
        {"AES, mode 2", aes, 2, &typeid(CipherAESCCM), nullptr, true},
        {"AES, mode 3", aes, 3, &typeid(CipherAESEAX), nullptr, true},
        {"AES, mode 4", aes, 4, &typeid(CipherAESGCM), nullptr, true},
        {"AES, mode 0", aes, 0, nullptr, "CreateCipher: Unknown BlockCipherMode", false},
        {"AES, mode 5", aes, 5, nullptr, "CreateCipher: Unknown BlockCipherMode", false},
        {"RSA ignores the mode", rsa, 5, &typeid(CipherRSA), nullptr, true},
        {"master key", master, 1, &typeid(CipherRSA), nullptr, false},
        {"password key, any mode", password, 9, &typeid(CipherPassword), nullptr, true},
        {"legacy key", legacy, 0, &typeid(StoredDataCipherLegacy), nullptr, true},
        {"MAC key", mac, 1, nullptr, unknownType, false},
        {"type 0", [] { return std::make_shared<TypeOnlyKey>(0); }, 1, nullptr, unknownType, false},
        {"type 8", [] { return std::make_shared<TypeOnlyKey>(8); }, 1, nullptr, unknownType, false},
        {"no key", [] { return std::shared_ptr<CryptoKey>(); }, 1, nullptr, unknownType, false},
        // Type 6 goes to the AES ciphers, which need an AES key object.
        {"type 6 without AES key object", [] { return std::make_shared<TypeOnlyKey>(6); }, 1,
         nullptr, "StoredDataCipherAES: Non AES key in AES crypto", false},
    };
    const klhelper::ByteArrayTuple plaintext = ToTuple(std::string("contact list text"));
    for (const SelectionCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        const std::shared_ptr<CryptoKey> key = test.makeKey();
        if (test.cipherType == nullptr)
        {
            // The reason follows from the text: rfind at position 0 is a prefix test. An error
            // from CreateCipher itself means a bad key, while "StoredDataCipherAES: ..." comes
            // with the wrong-kind reason.
            const int reason = std::string(test.error).rfind("CreateCipher", 0) == 0
                                   ? CryptoReasonBadKey
                                   : CryptoReasonWrongKind;
            kltest::ExpectCryptoError([&] { CreateCipher(key, test.mode); }, test.error, reason);
            continue;
        }
        const std::shared_ptr<Cipher> cipher = CreateCipher(key, test.mode);
        ASSERT_TRUE(cipher);
        // typeid on a reference to a polymorphic object gives the class really created; on the
        // pointer it would give the shared_ptr type.
        const Cipher& chosen = *cipher;
        EXPECT_EQ(*test.cipherType, typeid(chosen));
        const klhelper::ByteArrayTuple ciphertext = cipher->Encrypt(plaintext);
        // For the master key row this is the last check, as its result is not decrypted.
        EXPECT_FALSE(ciphertext.Empty());
        if (test.roundTrip)
        {
            const std::string decrypted = kltest::TupleToString(cipher->Decrypt(ciphertext));
            // Compares just the start, so a cipher that returns extra bytes after the text passes
            // too.
            EXPECT_EQ(0u, decrypted.rfind("contact list text", 0));
        }
    }
}

}  // namespace
