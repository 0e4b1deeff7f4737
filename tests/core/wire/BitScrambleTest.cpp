#include "core/wire/BitScramble.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ProcessRunner.h"
#include "tests/support/TestBytes.h"

namespace klhelper
{
namespace
{

using kltest::Bytes;

// The rotation spelled out bit by bit: bit k of the string (byte k / 8, most
// significant bit first) moves to k + 1, the last one to 0.
Bytes RotateRightBitByBit(const Bytes& in)
{
    const std::size_t bits = in.size() * 8;
    Bytes out(in.size(), 0);
    for (std::size_t k = 0; k < bits; ++k)
    {
        const bool bit = (in[k / 8] >> (7 - k % 8)) & 1;
        const std::size_t to = (k + 1) % bits;
        out[to / 8] |= static_cast<std::uint8_t>(bit << (7 - to % 8));
    }
    return out;
}

TEST(BitScrambleTest, KnownVectors)
{
    struct Case
    {
        const char* in;
        const char* scrambled;
    };
    // Worked by hand: 12 34 56 is 00010010 00110100 01010110; moved right by
    // one with the last 0 in front: 00001001 00011010 00101011.
    const Case cases[] = {
        {"01", "80"},
        {"80 00", "40 00"},
        {"01 02", "00 81"},
        {"12 34 56", "09 1a 2b"},
        {"ff 00 00 00 00 00 00 00 01", "ff 80 00 00 00 00 00 00 00"},
        {"00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 80",
         "00 00 00 00 00 00 00 00 80 00 00 00 00 00 00 00 40"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in);
        Bytes data = kltest::FromHex(c.in);
        BitScramble(data.data(), data.size());
        EXPECT_EQ(kltest::ToSpacedHex(data.data(), data.size()), c.scrambled);
        BitDescramble(data.data(), data.size());
        EXPECT_EQ(kltest::ToSpacedHex(data.data(), data.size()), c.in);
    }
}

TEST(BitScrambleTest, MatchesTheBitStringRotationAtEveryLengthAndUndoesIt)
{
    std::mt19937 random(7);
    // Every short length, and those around the rotation's block of 256
    // bytes and the 32 KiB payload limit.
    std::vector<std::size_t> lengths;
    for (std::size_t length = 1; length <= 70; ++length)
    {
        lengths.push_back(length);
    }
    for (const std::size_t edge : {256u, 512u, 768u, 32768u})
    {
        lengths.insert(lengths.end(), {edge - 1, edge, edge + 1});
    }
    lengths.push_back(1000);
    for (const std::size_t length : lengths)
    {
        SCOPED_TRACE(length);
        Bytes original(length);
        for (auto& byte : original)
        {
            byte = static_cast<std::uint8_t>(random());
        }
        Bytes data = original;
        BitScramble(data.data(), data.size());
        EXPECT_EQ(data, RotateRightBitByBit(original));
        BitDescramble(data.data(), data.size());
        EXPECT_EQ(data, original);

        // The copying forms give the same bytes into another buffer and
        // leave their source alone.
        Bytes scrambled(length);
        BitScrambleCopy(scrambled.data(), original.data(), length);
        EXPECT_EQ(scrambled, RotateRightBitByBit(original));
        Bytes restored(length);
        BitDescrambleCopy(restored.data(), scrambled.data(), length);
        EXPECT_EQ(restored, original);
        EXPECT_EQ(scrambled, RotateRightBitByBit(original));
    }
}

// Python rotates each buffer as one big-endian integer: a reading of the
// wire's rule that shares nothing with the vector steps, their rounds and
// their tails, which the lengths here all reach (every length to 300, and
// the payload limit and one past it).
TEST(BitScrambleTest, AgreesWithPythonsBigIntegerRotation)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available; skipping the comparison with its integers";
    }
    const char* const kScript = R"(import sys
for h in sys.argv[1:]:
    data = bytes.fromhex(h)
    bits = 8 * len(data)
    n = int.from_bytes(data, 'big')
    print(((n >> 1) | ((n & 1) << (bits - 1))).to_bytes(len(data), 'big').hex())
)";
    std::mt19937 random(104);
    std::vector<Bytes> inputs;
    std::vector<std::string> arguments;
    std::vector<std::size_t> lengths;
    for (std::size_t length = 1; length <= 300; ++length)
    {
        lengths.push_back(length);
    }
    lengths.insert(lengths.end(), {4097u, 32768u, 32769u});
    for (const std::size_t length : lengths)
    {
        Bytes bytes(length);
        for (auto& byte : bytes)
        {
            byte = static_cast<std::uint8_t>(random());
        }
        arguments.push_back(kltest::ToHex(bytes));
        inputs.push_back(std::move(bytes));
    }
    const std::optional<std::string> output = kltest::RunPython(kScript, arguments);
    ASSERT_TRUE(output.has_value()) << "python3 failed to run the rotation script";
    std::istringstream lines(*output);
    for (const Bytes& original : inputs)
    {
        SCOPED_TRACE("length " + std::to_string(original.size()));
        std::string line;
        ASSERT_TRUE(static_cast<bool>(std::getline(lines, line)));
        const Bytes expected = kltest::FromHex(line);
        Bytes copied(original.size());
        BitScrambleCopy(copied.data(), original.data(), original.size());
        EXPECT_EQ(copied, expected);
        Bytes inPlace = original;
        BitScramble(inPlace.data(), inPlace.size());
        EXPECT_EQ(inPlace, expected);
        Bytes restored(original.size());
        BitDescrambleCopy(restored.data(), expected.data(), expected.size());
        EXPECT_EQ(restored, original);
        BitDescramble(inPlace.data(), inPlace.size());
        EXPECT_EQ(inPlace, original);
    }
}

TEST(BitScrambleTest, EmptyAndNullBuffersAreLeftAlone)
{
    std::uint8_t byte = 0x5A;
    BitScramble(&byte, 0);
    BitDescramble(&byte, 0);
    EXPECT_EQ(byte, 0x5A);
    BitScramble(nullptr, 4);
    BitDescramble(nullptr, 4);  // logged, no access
}

}  // namespace
}  // namespace klhelper
