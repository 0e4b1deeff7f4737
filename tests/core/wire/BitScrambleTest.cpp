#include "core/wire/BitScramble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/wire/BitRotationKernels.h"
#include "tests/support/BitRotationReference.h"
#include "tests/support/TestBytes.h"

namespace klhelper
{
namespace
{

using kltest::Bytes;
using kltest::RotateRightBitByBit;

// Every length to 300 (the kernels' steps of 32 bytes and rounds of 256,
// each with every tail), many rounds and one byte, and the 32 KiB payload
// limit and one past it.
std::vector<std::size_t> RotationLengths()
{
    std::vector<std::size_t> lengths;
    for (std::size_t length = 1; length <= 300; ++length)
    {
        lengths.push_back(length);
    }
    lengths.insert(lengths.end(), {4097u, 32768u, 32769u});
    return lengths;
}

Bytes RandomRotationInput(std::mt19937& random, std::size_t length)
{
    Bytes bytes(length);
    for (auto& byte : bytes)
    {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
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
    for (const std::size_t length : RotationLengths())
    {
        SCOPED_TRACE(length);
        const Bytes original = RandomRotationInput(random, length);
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

// Each kernel on its own, whichever the processor would pick: at every
// alignment of source and destination, in place and copying, it gives the
// bit-by-bit rotation and undoes it. Every buffer ends where its bytes end,
// so that the sanitizer reports a read or a write past them; guard bytes in
// front show a write before them.
constexpr std::size_t kRotationOffsets = 32;
constexpr std::uint8_t kRotationGuard = 0xA5;

using KernelRotationFunction = void (*)(BitRotationKernel, std::uint8_t*, const std::uint8_t*,
                                        std::size_t);

Bytes PlaceAfterGuards(std::size_t offset, const Bytes& bytes)
{
    Bytes buffer(offset, kRotationGuard);
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
    return buffer;
}

testing::AssertionResult HoldsAfterGuards(const Bytes& buffer, std::size_t offset,
                                          const Bytes& bytes)
{
    const Bytes expected = PlaceAfterGuards(offset, bytes);
    if (buffer == expected)
    {
        return testing::AssertionSuccess();
    }
    const auto difference = std::mismatch(buffer.begin(), buffer.end(), expected.begin()).first;
    const auto at = difference - buffer.begin() - static_cast<std::ptrdiff_t>(offset);
    return testing::AssertionFailure()
           << (at < 0 ? "a guard byte in front was written" : "the bytes differ at ")
           << (at < 0 ? std::string() : std::to_string(at));
}

// Copying pairs each source offset with one destination offset, the one
// `length` bytes further on: over the lengths of a step (all lengths to 300)
// every pair of alignments is met.
void ExpectRotatesAtEveryAlignment(KernelRotationFunction rotate, BitRotationKernel kernel,
                                   const Bytes& input, const Bytes& expected)
{
    const std::size_t length = input.size();
    for (std::size_t from = 0; from < kRotationOffsets; ++from)
    {
        Bytes inPlace = PlaceAfterGuards(from, input);
        rotate(kernel, inPlace.data() + from, inPlace.data() + from, length);
        ASSERT_TRUE(HoldsAfterGuards(inPlace, from, expected)) << "in place at offset " << from;

        const std::size_t to = (from + length) % kRotationOffsets;
        const Bytes source = PlaceAfterGuards(from, input);
        Bytes destination = PlaceAfterGuards(to, Bytes(length, kRotationGuard));
        rotate(kernel, destination.data() + to, source.data() + from, length);
        ASSERT_TRUE(HoldsAfterGuards(destination, to, expected))
            << "copied from offset " << from << " to offset " << to;
        ASSERT_TRUE(HoldsAfterGuards(source, from, input)) << "the source changed";
    }
}

TEST(BitScrambleTest, EveryKernelMatchesTheBitStringRotationAtEveryAlignment)
{
    struct Kernel
    {
        BitRotationKernel kernel;
        const char* name;
    };
    const Kernel kernels[] = {{BitRotationKernel::Portable, "portable"},
                              {BitRotationKernel::Avx2, "AVX2"}};
    std::mt19937 random(11);
    std::vector<Bytes> inputs;
    for (const std::size_t length : RotationLengths())
    {
        inputs.push_back(RandomRotationInput(random, length));
    }
    for (const Kernel& kernel : kernels)
    {
        if (!BitRotationKernelRuns(kernel.kernel))
        {
            // Kept in the test report: a run on such a processor checks less.
            RecordProperty(std::string(kernel.name) + "Kernel", "does not run here");
            continue;
        }
        SCOPED_TRACE(kernel.name);
        for (const Bytes& input : inputs)
        {
            SCOPED_TRACE("length " + std::to_string(input.size()));
            const Bytes rotated = RotateRightBitByBit(input);
            ExpectRotatesAtEveryAlignment(&BitScrambleCopyWith, kernel.kernel, input, rotated);
            ExpectRotatesAtEveryAlignment(&BitDescrambleCopyWith, kernel.kernel, rotated, input);
            if (HasFatalFailure())
            {
                return;
            }
        }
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
