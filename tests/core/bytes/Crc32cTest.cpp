#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "core/bytes/Crc32c.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TestBytes.h"

namespace klhelper
{
namespace
{

using kltest::Bytes;

// The common CRC-32C (start ~0, final inversion) from the register form.
std::uint32_t StandardCrc32c(const Bytes& bytes)
{
    return ~Crc32c(bytes.data(), bytes.size(), ~0u);
}

TEST(Crc32cTest, RfcVectorsOfTheCommonForm)
{
    Bytes zeros(32, 0x00);
    Bytes ones(32, 0xFF);
    Bytes up(32);
    Bytes down(32);
    for (std::size_t i = 0; i < 32; ++i)
    {
        up[i] = static_cast<std::uint8_t>(i);
        down[i] = static_cast<std::uint8_t>(31 - i);
    }
    // The iSCSI read command of the RFC's appendix.
    const Bytes read = kltest::FromHex(
        "01c00000 00000000 00000000 00000000 14000000 00000400 00000014 00000018 28000000 "
        "00000000 02000000 00000000");
    struct Case
    {
        const char* name;
        const Bytes& bytes;
        std::uint32_t crc;
    };
    const Case cases[] = {
        {"32 zero bytes", zeros, 0x8A9136AAu},     {"32 bytes 0xFF", ones, 0x62A8AB43u},
        {"32 rising bytes", up, 0x46DD794Eu},      {"32 falling bytes", down, 0x113FDB5Cu},
        {"iSCSI read command", read, 0xD9963A56u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StandardCrc32c(c.bytes), c.crc);
    }
}

TEST(Crc32cTest, RegisterFormWithoutInversionsAsTheScreenCodecKeysData)
{
    const std::string abc = "abc";
    EXPECT_EQ(Crc32c(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()), 0x562F9CCDu);
    EXPECT_EQ(Crc32c(nullptr, 0), 0u);
    // Feeding the bytes in two parts gives the same register.
    const Bytes data = kltest::PatternBytes(1000, 7, 3);
    const std::uint32_t whole = Crc32c(data.data(), data.size());
    for (std::size_t split : {0u, 1u, 3u, 4u, 5u, 500u, 999u, 1000u})
    {
        EXPECT_EQ(Crc32c(data.data() + split, data.size() - split, Crc32c(data.data(), split)),
                  whole)
            << split;
    }
}

TEST(Crc32cTest, AgreesWithCrcmodOnBuffersOfEveryAlignment)
{
    if (!kltest::RunPython("import crcmod"))
    {
        GTEST_SKIP() << "python3-crcmod is not installed (scripts/setup.sh installs it)";
    }
    std::mt19937 random(1234);
    std::ostringstream hexes;
    std::vector<std::uint32_t> ours;
    for (std::size_t length : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 63u, 64u, 65u, 1021u, 4096u})
    {
        Bytes bytes(length);
        for (auto& b : bytes)
        {
            b = static_cast<std::uint8_t>(random());
        }
        hexes << kltest::ToHex(bytes.data(), bytes.size()) << ' ';
        ours.push_back(Crc32c(bytes.data(), bytes.size()));
    }
    const auto output = kltest::RunPython(
        "import sys, crcmod\n"
        "f = crcmod.mkCrcFun(0x11EDC6F41, initCrc=0, rev=True, xorOut=0)\n"
        "print(' '.join('%08x' % f(bytes.fromhex(h)) for h in sys.argv[1].split()))\n",
        {hexes.str()});
    ASSERT_TRUE(output.has_value());
    std::istringstream theirs(*output);
    for (const std::uint32_t crc : ours)
    {
        std::string text;
        theirs >> text;
        EXPECT_EQ(std::stoul(text, nullptr, 16), crc);
    }
}

}  // namespace
}  // namespace klhelper
