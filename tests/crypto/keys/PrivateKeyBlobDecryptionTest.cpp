/*
 * Decrypts Base64 RSA ciphertexts with a Microsoft-format private key blob and compares the result
 * with text that openssl encrypted. The fixture makes a new key for each test and keeps the blob
 * in memory; tests then alter the ciphertext, the stated blob length or the blob itself. A refusal
 * must come back as false and not as an exception.
 */
#include "crypto/keys/PrivateKeyBlobDecryption.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text/TextConversion.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/support/TempDir.h"

namespace
{

using kltest::Bytes;

// A key pair made by openssl: its PRIVATEKEYBLOB and a Base64 ciphertext of
// `text` under its public half.
class PrivateKeyBlobDecryptionTest : public ::testing::Test
{
protected:
    // A fatal failure or skip in here keeps the test body from running, so tests can rely on a
    // complete blob.
    void SetUp() override
    {
        KL_SKIP_WITHOUT_OPENSSL();
        ASSERT_EQ(kltest::RunOpenSsl({"genrsa", "-out", m_dir.File("key.pem"), "1024"}).exitStatus,
                  0);
        ASSERT_EQ(kltest::RunOpenSsl({"rsa", "-in", m_dir.File("key.pem"), "-outform", "MSBLOB",
                                      "-out", m_dir.File("key.blob")})
                      .exitStatus,
                  0);
        m_blob = kltest::ReadFile(m_dir.File("key.blob"));
        // For 1024 bits: 20 header bytes, a 128-byte modulus, five 64-byte values (two primes, two
        // exponents, one coefficient) and the 128-byte private exponent, 596 in all.
        ASSERT_EQ(m_blob.size(), 596u);
    }

    std::wstring EncryptToBase64(const std::wstring& text)
    {
        const std::string utf8 = klhelper::ToUtf8(text);
        kltest::WriteFile(m_dir.File("plain"), Bytes(utf8.begin(), utf8.end()));
        EXPECT_EQ(kltest::RunOpenSsl({"pkeyutl", "-encrypt", "-inkey", m_dir.File("key.pem"),
                                      "-pkeyopt", "rsa_padding_mode:pkcs1", "-in",
                                      m_dir.File("plain"), "-out", m_dir.File("cipher")})
                      .exitStatus,
                  0);
        // The -A option keeps the Base64 on one line; a line break would end decoding early.
        const kltest::ProcessResult base64 =
            kltest::RunOpenSsl({"base64", "-A", "-in", m_dir.File("cipher")});
        EXPECT_EQ(base64.exitStatus, 0);
        return klhelper::Utf8ToWString(base64.output);
    }

    // The length is passed apart from the blob, so a test can state a shorter one while the buffer
    // stays whole.
    bool Decrypt(const std::wstring& base64, std::wstring& plaintext, std::size_t blobLength)
    {
        return klhelper::DecryptWithPrivateKeyBlob(base64, plaintext, m_blob.data(),
                                                   static_cast<std::uint32_t>(blobLength));
    }

    kltest::TempDir m_dir;
    Bytes m_blob;
};

TEST_F(PrivateKeyBlobDecryptionTest, DecryptsOpenSslCiphertextWithTheBlobKey)
{
    const std::wstring password = L"Pa\u00DFwort \u20AC 42";
    std::wstring plaintext;
    ASSERT_TRUE(Decrypt(EncryptToBase64(password), plaintext, m_blob.size()));
    EXPECT_EQ(plaintext, password);

    // Decoding stops at the first character outside the alphabet.
    plaintext.clear();
    // The letters after the break belong to the Base64 alphabet, so a decoder that merely skipped
    // bad characters would add them to the ciphertext.
    ASSERT_TRUE(Decrypt(EncryptToBase64(L"x") + L"\n!trailing", plaintext, m_blob.size()));
    EXPECT_EQ(plaintext, L"x");
}

TEST_F(PrivateKeyBlobDecryptionTest, RefusesBadKeysAndCiphertextsWithoutThrowing)
{
    const std::wstring base64 = EncryptToBase64(L"secret");
    // Ciphertexts that can never decrypt to valid padding: the numbers 0 and 1.
    const std::wstring zeroBlock(171, L'A');  // 128 zero bytes
    const std::wstring one = L"AQ==";

    struct Case
    {
        const char* name;
        std::wstring base64;
        std::size_t blobLength;
    };
    // 19 is one byte less than the header, so not even the key size fields can be read in full.
    const Case cases[] = {
        {"blob shorter than its components", base64, m_blob.size() - 1},
        {"blob shorter than the header", base64, 19},
        {"ciphertext of zeros", zeroBlock, m_blob.size()},
        {"one-byte ciphertext", one, m_blob.size()},
        {"no ciphertext", L"", m_blob.size()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A preset value shows that a failed call leaves the output alone.
        std::wstring plaintext = L"untouched";
        EXPECT_FALSE(Decrypt(c.base64, plaintext, c.blobLength));
        EXPECT_EQ(plaintext, L"untouched");
    }

    Bytes wrongPrime = m_blob;
    // Prime1 starts after the header and modulus. Flipping this bit in its fourth byte changes the
    // little-endian number by 2^26, so it stays odd but no longer fits the modulus.
    wrongPrime[20 + 128 + 3] ^= 0x04;  // inside prime1
    std::wstring plaintext;
    EXPECT_FALSE(klhelper::DecryptWithPrivateKeyBlob(
        base64, plaintext, wrongPrime.data(), static_cast<std::uint32_t>(wrongPrime.size())));
}

}  // namespace
