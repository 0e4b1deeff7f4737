#include "core/text/Base64.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

#include "tests/support/ProcessRunner.h"
#include "tests/support/TestBytes.h"

namespace klhelper
{
namespace
{

std::string Encode(const std::string& bytes)
{
    // A heap copy of exactly the input's size, so that an over-read is caught.
    std::vector<std::uint8_t> buffer(bytes.begin(), bytes.end());
    return Base64Encode(buffer.data(), buffer.size());
}

using kltest::ToHex;

TEST(Base64Test, MatchesRfc4648VectorsBothWays)
{
    const struct
    {
        const char* plain;
        const char* encoded;
    } vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& v : vectors)
    {
        SCOPED_TRACE(v.plain);
        EXPECT_EQ(Encode(v.plain), v.encoded);
        EXPECT_EQ(Base64Decode(std::string(v.encoded)), v.plain);

        const std::string plain(v.plain);
        const ByteArrayTuple tuple = ByteArrayTuple::Copy(plain.data(), plain.size());
        const std::string encoded(v.encoded);
        EXPECT_EQ(Base64Encode(tuple), std::wstring(encoded.begin(), encoded.end()));
        const ByteArrayTuple decoded = Base64Decode(std::wstring(encoded.begin(), encoded.end()));
        EXPECT_TRUE(decoded.ContentEquals(tuple));
    }
}

TEST(Base64Test, EncodesEveryByteValueAndAllBitPositions)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
    {
        all += static_cast<char>(i);
    }
    EXPECT_EQ(Base64Decode(Encode(all)), all);
    EXPECT_EQ(Encode(std::string("\xff\xff\xff", 3)), "////");
    EXPECT_EQ(Encode(std::string("\xfb\xef\xbe", 3)), "++++");
    EXPECT_EQ(Encode(std::string(3, '\0')), "AAAA");
}

TEST(Base64Test, DecodingStopsAtFirstCharacterOutsideTheAlphabet)
{
    const struct
    {
        const char* name;
        std::string text;
        std::string bytes;
    } cases[] = {
        {"line break in the middle", "Zm9v\nYmFy", "foo"},
        {"blank", "Zm9v YmFy", "foo"},
        {"valid text after padding", "Zg==Zm9v", "f"},
        {"single padding then data", "Zm8=YmFy", "fo"},
        {"no padding", "Zm9vYg", "foob"},
        {"no padding, two left over", "Zm9vYmE", "fooba"},
        {"single character", "Z", ""},
        {"single character after a group", "Zm9vY", "foo"},
        {"empty", "", ""},
        {"only padding", "====", ""},
        {"leading invalid character", "*Zm9v", ""},
        {"url-safe alphabet is not accepted", "Zm9-", "fo"},
        {"embedded zero byte", std::string("Zm9v\0YmFy", 9), "foo"},
        {"high byte", "Zm9v\xc3\xa9YmFy", "foo"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Base64Decode(c.text), c.bytes);
    }
}

TEST(Base64Test, WideFormsGiveNoBufferForEmptyResultsAndStopAtNonAscii)
{
    EXPECT_EQ(Base64Encode(ByteArrayTuple()), L"");
    for (const std::wstring text : {L"", L"Z", L"=Zm9v", L"\u00e9Zm9v"})
    {
        const ByteArrayTuple decoded = Base64Decode(text);
        EXPECT_EQ(decoded.Length(), 0u);
        EXPECT_EQ(decoded.Data(), nullptr);
    }
    const ByteArrayTuple decoded = Base64Decode(std::wstring(L"Zm9v\u00e9YmFy"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded.Data()), decoded.Length()), "foo");
}

TEST(Base64Test, AgreesWithPythonOnRandomBytes)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available; skipping the comparison with its base64 module";
    }
    std::mt19937 random(20240611);
    std::vector<std::string> inputs;
    std::ostringstream script;
    script << "import base64\nfor h in [";
    for (int length = 0; length <= 64; ++length)
    {
        std::string bytes;
        for (int i = 0; i < length; ++i)
        {
            bytes += static_cast<char>(random() & 0xFF);
        }
        inputs.push_back(bytes);
        script << "'" << ToHex(bytes) << "',";
    }
    script << "]:\n    print(base64.b64encode(bytes.fromhex(h)).decode('ascii'))\n";

    const std::optional<std::string> output = kltest::RunPython(script.str());
    ASSERT_TRUE(output.has_value()) << "python3 failed to run the base64 script";
    std::istringstream lines(*output);
    for (const std::string& bytes : inputs)
    {
        SCOPED_TRACE("length " + std::to_string(bytes.size()));
        std::string expected;
        ASSERT_TRUE(static_cast<bool>(std::getline(lines, expected)));
        EXPECT_EQ(Encode(bytes), expected);
        EXPECT_EQ(Base64Decode(expected), bytes);
    }
}

}  // namespace
}  // namespace klhelper
