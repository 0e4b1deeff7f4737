#include "crypto/account/PasswordHashing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TestBytes.h"

namespace klhelper
{
namespace
{

// Each argument "passwordhex:number:length"; prints one hex key per line.
const char* const kPythonPbkdf2 = R"(
import hashlib, struct, sys
for arg in sys.argv[1:]:
    password, number, length = arg.split(':')
    salt = hashlib.sha1(struct.pack('<I', int(number))).digest()
    print(hashlib.pbkdf2_hmac('sha1', bytes.fromhex(password), salt, 1000, int(length)).hex())
)";

TEST(PasswordHashingTest, MatchesPythonsPbkdf2)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not installed: skipping the check against hashlib";
    }
    struct Case
    {
        std::wstring password;
        std::uint32_t number;
        std::uint32_t requested;
        std::uint32_t expectedLength;
    };
    const Case cases[] = {
        {L"secret", 12345, 0, 32},
        {L"", 0, 20, 20},
        {L"p\u00e4ss \u20ac\U0001F600", 0xFFFFFFFFu, 64, 64},  // a surrogate pair in UTF-16
        {L"meeting", 1, 1, 1},
    };
    std::vector<std::string> arguments;
    std::vector<std::string> derived;
    for (const Case& c : cases)
    {
        std::uint32_t length = c.requested;
        ByteArrayTuple output;
        HashPasswordPBKDF2(c.password, c.number, output, length);
        EXPECT_EQ(length, c.expectedLength);
        ASSERT_EQ(output.length, c.expectedLength);
        derived.push_back(kltest::ToHex(output));
        arguments.push_back(kltest::ToHex(WStringToUtf16Tuple(c.password, false)) + ":" +
                            std::to_string(c.number) + ":" + std::to_string(c.expectedLength));

        // The byte form with the same bytes gives the same key.
        std::uint32_t byteLength = c.requested;
        ByteArrayTuple fromBytes;
        HashPasswordPBKDF2(WStringToUtf16Tuple(c.password, false), c.number, fromBytes, byteLength);
        EXPECT_TRUE(fromBytes.ContentEquals(output));
    }
    const auto printed = kltest::RunPython(kPythonPbkdf2, arguments);
    ASSERT_TRUE(printed);
    std::istringstream lines(*printed);
    for (std::size_t i = 0; i < derived.size(); ++i)
    {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(derived[i], line) << "case " << i;
    }
}

TEST(PasswordHashingTest, DeterministicAndSaltedByTheNumber)
{
    auto derive = [](std::uint32_t number)
    {
        std::uint32_t length = 0;
        ByteArrayTuple output;
        HashPasswordPBKDF2(L"password", number, output, length);
        return output;
    };
    EXPECT_TRUE(derive(7).ContentEquals(derive(7)));
    EXPECT_FALSE(derive(7).ContentEquals(derive(8)));
}

}  // namespace
}  // namespace klhelper
