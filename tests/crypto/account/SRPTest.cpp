#include "crypto/account/SRP.h"

#include <cryptopp/integer.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "crypto/account/SrpGroup.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/random/RandomAlphanumericString.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/support/ProcessRunner.h"

namespace
{

using klencrypt::SRP;
using klhelper::ByteArrayTuple;
using kltest::operator+;
using kltest::ToHex;
using kltest::ToTuple;

// RFC 5054, Appendix A, the 2048-bit group, as printed there.
const char* const kRfc5054Modulus2048 =
    "AC6BDB41 324A9A9B F166DE5E 1389582F AF72B665 1987EE07 FC319294"
    "3DB56050 A37329CB B4A099ED 8193E075 7767A13D D52312AB 4B03310D"
    "CD7F48A9 DA04FD50 E8083969 EDB767B0 CF609517 9A163AB3 661A05FB"
    "D5FAAAE8 2918A996 2F0B93B8 55F97993 EC975EEA A80D740A DBF4FF74"
    "7359D041 D5C33EA7 1D281E44 6B14773B CA97B43A 23FB8016 76BD207A"
    "436C6481 F1D2B907 8717461A 5B9D32E6 88F87748 544523B5 24B0D57D"
    "5EA77A27 75D2ECFA 032CFBDB F52FB378 61602790 04E57AE6 AF874E73"
    "03CE5329 9CCC041C 7BC308D8 2A5698F3 A8D0C382 71AE35F8 E9DBFBB6"
    "94B5C803 D89F7AE4 35DE236D 525F5475 9B65E372 FCD68EF2 0FA7111F"
    "9E4AFF73";

std::string WithoutBlanks(const std::string& text)
{
    std::string compact;
    for (char c : text)
    {
        if (c != ' ')
        {
            compact += c;
        }
    }
    return compact;
}

ByteArrayTuple Encode(const CryptoPP::Integer& value)
{
    const std::size_t length = value.MinEncodedSize(CryptoPP::Integer::UNSIGNED);
    ByteArrayTuple bytes = ByteArrayTuple::Allocate(static_cast<std::uint32_t>(length));
    value.Encode(bytes.Data(), length, CryptoPP::Integer::UNSIGNED);
    return bytes;
}

std::string Utf8Hex(const std::wstring& text)
{
    return kltest::ToHex(ToTuple(klhelper::WStringToUtf8CF(text)));
}

const ByteArrayTuple kSalt = ToTuple(kltest::FromHex("0011223344556677"));
const std::wstring kIdentity = L"partner-1234";
const std::wstring kSrpPassword = L"p\u00e4ssw\u00f6rd \u20ac";

TEST(SRPTest, GroupIsTheRfc5054Group2048)
{
    const CryptoPP::Integer rfcModulus(("0x" + WithoutBlanks(kRfc5054Modulus2048)).c_str());
    EXPECT_EQ(rfcModulus, klencrypt::srpgroup::Modulus());
    EXPECT_EQ(2048u, klencrypt::srpgroup::Modulus().BitCount());
    EXPECT_EQ(CryptoPP::Integer(2), klencrypt::srpgroup::Generator());
}

struct LoginCase
{
    const char* name;
    std::wstring clientPassword;
    std::wstring clientIdentity;
    bool accepted;
};

// A whole login: the client's A, the server's B and secret from the stored
// record, the client's secret, the server's comparison.
TEST(SRPTest, ServerAcceptsTheClientsSecretOnlyForTheRightPassword)
{
    const ByteArrayTuple salt = SRP::CreateSalt();
    const ByteArrayTuple verifier = SRP::CreatePasswordVerifier(salt, kIdentity, kSrpPassword);
    const LoginCase cases[] = {
        {"right password", kSrpPassword, kIdentity, true},
        {"wrong password", L"p\u00e4ssw\u00f6rd \u20ad", kIdentity, false},
        {"empty password", L"", kIdentity, false},
        {"wrong identity", kSrpPassword, L"partner-1235", false},
    };
    for (const LoginCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        SRP client(test.clientPassword, ByteArrayTuple());
        const ByteArrayTuple a = client.CreateClientPublicValue();

        ByteArrayTuple b;
        ByteArrayTuple serverSecret;
        ASSERT_TRUE(SRP::CreateChallengeAndSecret(a, verifier, b, serverSecret));
        ByteArrayTuple clientSecret;
        ASSERT_TRUE(client.FinishLogin(b, salt, test.clientIdentity, clientSecret));

        ASSERT_EQ(SRP::SecretLength, serverSecret.Length());
        ASSERT_EQ(SRP::SecretLength, clientSecret.Length());
        EXPECT_EQ(test.accepted, SRP::SecretsMatch(serverSecret, clientSecret));
        EXPECT_EQ(test.accepted, serverSecret.ContentEquals(clientSecret));
    }
}

TEST(SRPTest, SecretsMatchNeedsEqualLengthAndBytes)
{
    const ByteArrayTuple own = ToTuple(kltest::FromHex("00112233445566778899aabbccddeeff"));
    EXPECT_TRUE(SRP::SecretsMatch(own, ToTuple(kltest::ToBytes(own))));
    EXPECT_FALSE(
        SRP::SecretsMatch(own, ToTuple(kltest::FromHex("00112233445566778899aabbccddeefe"))));
    EXPECT_FALSE(
        SRP::SecretsMatch(own, ToTuple(kltest::FromHex("00112233445566778899aabbccddee"))));
    // A server whose own exchange failed holds no secret: nothing may pass.
    EXPECT_FALSE(SRP::SecretsMatch(ByteArrayTuple(), ByteArrayTuple()));
}

TEST(SRPTest, PublicValuesThatAreZeroModuloNAreRefused)
{
    const CryptoPP::Integer& n = klencrypt::srpgroup::Modulus();
    const ByteArrayTuple verifier = SRP::CreatePasswordVerifier(kSalt, kIdentity, kSrpPassword);
    const std::pair<const char*, ByteArrayTuple> values[] = {
        {"empty", ByteArrayTuple()},
        {"zero", ToTuple(kltest::FromHex("00"))},
        {"N", Encode(n)},
        {"2N", Encode(n * 2)},
        {"N with a leading zero byte", ToTuple(kltest::Bytes{0} + kltest::ToBytes(Encode(n)))},
    };
    const ByteArrayTuple marker = ToTuple(std::string("untouched"));
    for (const auto& [name, value] : values)
    {
        SCOPED_TRACE(name);
        SRP client(kSrpPassword, ByteArrayTuple());
        client.CreateClientPublicValue();
        ByteArrayTuple secret = marker;
        EXPECT_FALSE(client.FinishLogin(value, kSalt, kIdentity, secret));
        EXPECT_EQ(marker.Data(), secret.Data());

        ByteArrayTuple b = marker;
        ByteArrayTuple serverSecret = marker;
        EXPECT_FALSE(SRP::CreateChallengeAndSecret(value, verifier, b, serverSecret));
        EXPECT_EQ(marker.Data(), b.Data());
        EXPECT_EQ(marker.Data(), serverSecret.Data());
    }
}

TEST(SRPTest, VerifierDependsOnEveryByteOfTheSalt)
{
    const ByteArrayTuple verifier = SRP::CreatePasswordVerifier(kSalt, kIdentity, kSrpPassword);
    EXPECT_TRUE(
        verifier.ContentEquals(SRP::CreatePasswordVerifier(kSalt, kIdentity, kSrpPassword)));
    for (std::uint32_t i = 0; i < kSalt.Length(); ++i)
    {
        kltest::Bytes changed = kltest::ToBytes(kSalt);
        changed[i] ^= 1;
        EXPECT_FALSE(verifier.ContentEquals(
            SRP::CreatePasswordVerifier(ToTuple(changed), kIdentity, kSrpPassword)))
            << "salt byte " << i;
    }
    EXPECT_FALSE(verifier.ContentEquals(SRP::CreatePasswordVerifier(kSalt, L"x", kSrpPassword)));
}

TEST(SRPTest, EmptyPasswordIsRefusedEvenWithAnIdentity)
{
    try
    {
        SRP::CreatePasswordVerifier(kSalt, kIdentity, L"");
        FAIL() << "no exception";
    }
    catch (const klencrypt::CryptoException& error)
    {
        EXPECT_STREQ("SRP::CreatePasswordVerifier: SRP with empty password", error.what());
        EXPECT_EQ(klencrypt::CryptoReasonEmptyPassword, error.GetDetail());
    }
}

TEST(SRPTest, SaltsAreEightFreshBytes)
{
    const ByteArrayTuple first = SRP::CreateSalt();
    const ByteArrayTuple second = SRP::CreateSalt();
    EXPECT_EQ(SRP::SaltLength, first.Length());
    EXPECT_EQ(SRP::SaltLength, second.Length());
    EXPECT_FALSE(first.ContentEquals(second));
}

// An independent implementation of the same construction over python3's big
// integers and hashlib: for each (salt, B) pair, the verifier and the client
// secret from fixed identity, password and a.
const char* const kPythonSrp = R"(
import hashlib, sys
N = int(sys.argv[1], 16)
ident, pw, a = (bytes.fromhex(x) for x in sys.argv[2:5])
H = lambda b: hashlib.sha512(b).digest()
enc = lambda n: n.to_bytes(max(1, (n.bit_length() + 7) // 8), 'big')
for salt, B in zip(*[iter(bytes.fromhex(x) for x in sys.argv[5:])] * 2):
    x = int.from_bytes(H(salt + H(ident + b':' + pw))[:20], 'big')
    u = int.from_bytes(H(B)[:4], 'big')
    base = (int.from_bytes(B, 'big') % N - pow(2, x, N)) % N
    S = pow(base, int.from_bytes(a, 'big') + u * x, N)
    print(enc(pow(2, x, N)).hex(), H(H(enc(S)))[:32].hex())
)";

TEST(SRPTest, VerifierAndClientSecretAgreeWithPython)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not installed";
    }
    const ByteArrayTuple a = ToTuple(
        kltest::FromHex("60975527035cf2ad1989806f0407210bc81edc04e2762a56afd529ddda2d4393"));
    const ByteArrayTuple b =
        Encode(CryptoPP::Integer("0x1234567890abcdef1234567890abcdef1234567890abcdef"
                                 "1234567890abcdef1234567890abcdef1234567890abcdef"));
    struct Case
    {
        const char* name;
        ByteArrayTuple salt;
        ByteArrayTuple b;
    };
    const Case cases[] = {
        {"salt and short B", kSalt, b},
        {"empty salt", ByteArrayTuple(), b},
        // u is hashed over B as received: a leading zero byte changes it.
        {"B with a leading zero byte", kSalt, ToTuple(kltest::Bytes{0} + kltest::ToBytes(b))},
        {"B above N", kSalt, Encode(klencrypt::srpgroup::Modulus() + CryptoPP::Integer(12345))},
    };
    std::vector<std::string> args = {WithoutBlanks(kRfc5054Modulus2048), Utf8Hex(kIdentity),
                                     Utf8Hex(kSrpPassword), ToHex(a)};
    for (const Case& test : cases)
    {
        args.push_back(ToHex(test.salt));
        args.push_back(ToHex(test.b));
    }
    const std::optional<std::string> output = kltest::RunPython(kPythonSrp, args);
    ASSERT_TRUE(output.has_value());
    std::istringstream lines(*output);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::string verifierHex;
        std::string secretHex;
        ASSERT_TRUE(lines >> verifierHex >> secretHex);
        EXPECT_EQ(verifierHex,
                  ToHex(SRP::CreatePasswordVerifier(test.salt, kIdentity, kSrpPassword)));
        SRP client(kSrpPassword, a);
        ByteArrayTuple secret;
        ASSERT_TRUE(client.FinishLogin(test.b, test.salt, kIdentity, secret));
        EXPECT_EQ(secretHex, ToHex(secret));
    }
}

// About one value in 170 is below 2^2040; such a verifier is sent one byte
// shorter, and the login still works over the bytes the server sent.
TEST(SRPTest, ValuesWithAZeroTopByteTravelOneByteShorter)
{
    ByteArrayTuple shortVerifier;
    ByteArrayTuple salt;
    for (std::uint32_t attempt = 0; attempt < 20000 && shortVerifier.Empty(); ++attempt)
    {
        salt = ByteArrayTuple::Allocate(4);
        std::memcpy(salt.Data(), &attempt, 4);
        const ByteArrayTuple verifier = SRP::CreatePasswordVerifier(salt, kIdentity, kSrpPassword);
        ASSERT_LE(verifier.Length(), 256u);
        ASSERT_NE(0, verifier.Data()[0]);
        if (verifier.Length() < 256)
        {
            shortVerifier = verifier;
        }
    }
    ASSERT_FALSE(shortVerifier.Empty()) << "no verifier below 2^2040 found";
    SRP client(kSrpPassword, ByteArrayTuple());
    ByteArrayTuple b;
    ByteArrayTuple serverSecret;
    ASSERT_TRUE(SRP::CreateChallengeAndSecret(client.CreateClientPublicValue(), shortVerifier, b,
                                              serverSecret));
    ASSERT_NE(0, b.Data()[0]);
    ByteArrayTuple clientSecret;
    ASSERT_TRUE(client.FinishLogin(b, salt, kIdentity, clientSecret));
    EXPECT_TRUE(SRP::SecretsMatch(serverSecret, clientSecret));
}

TEST(SRPTest, RandomAlphanumericStringsUseTheWholeAlphabetOnly)
{
    EXPECT_TRUE(klencrypt::CreateRandomAlphanumericString(0).empty());
    const std::wstring alphabet = L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const std::wstring text = klencrypt::CreateRandomAlphanumericString(62 * 200);
    ASSERT_EQ(62u * 200u, text.size());
    const std::set<wchar_t> seen(text.begin(), text.end());
    EXPECT_EQ(std::set<wchar_t>(alphabet.begin(), alphabet.end()), seen);
    EXPECT_NE(klencrypt::CreateRandomAlphanumericString(16),
              klencrypt::CreateRandomAlphanumericString(16));
}

}  // namespace
