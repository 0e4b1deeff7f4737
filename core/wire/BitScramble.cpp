#include "core/wire/BitScramble.h"

#include <cstring>

#include "core/logging/Logging.h"

namespace klhelper
{
namespace
{

// 32 bytes as sixteen 16-bit lanes: there are no byte-wide shifts, so each
// byte is masked before the 16-bit shift and no bit crosses into its lane's
// other byte. A step is a mask (with its load), a shift and an "or" per
// half and one store: six vector instructions for 32 bytes.
typedef std::uint16_t Lanes __attribute__((vector_size(32)));
constexpr std::size_t kStep = sizeof(Lanes);
// Eight steps a round, so that the loop's own count and jump are a small
// part of the instructions.
constexpr std::size_t kStepsPerRound = 8;
constexpr std::size_t kRound = kStepsPerRound * kStep;

// out[j] = in[j + 1] >> 1 with in[j]'s lowest bit on top, for j < 32. All
// of in[0..32] is read before out is written, so out may be in + 1.
inline void RotateStepRight(std::uint8_t* out, const std::uint8_t* in)
{
    Lanes before;
    Lanes at;
    std::memcpy(&before, in, kStep);
    std::memcpy(&at, in + 1, kStep);
    const Lanes rotated = ((before & 0x0101) << 7) | ((at & 0xFEFE) >> 1);
    std::memcpy(out, &rotated, kStep);
}

// out[j] = in[j] << 1 with in[j + 1]'s highest bit at the bottom, for
// j < 32. All of in[0..32] is read before out is written, so out may be in.
inline void RotateStepLeft(std::uint8_t* out, const std::uint8_t* in)
{
    Lanes at;
    Lanes after;
    std::memcpy(&at, in, kStep);
    std::memcpy(&after, in + 1, kStep);
    const Lanes rotated = ((at & 0x7F7F) << 1) | ((after & 0x8080) >> 7);
    std::memcpy(out, &rotated, kStep);
}

// out[j] = in[j + 1] >> 1 with in[j]'s lowest bit on top, for j < count,
// where out is in + 1 or does not overlap in[0..count]. Walks from the end,
// so that in place every byte is read before the step below overwrites it.
inline void RotateRight(std::uint8_t* out, const std::uint8_t* in, std::size_t count)
{
    std::size_t left = count;
    for (; left >= kRound; left -= kRound)
    {
        for (std::size_t step = kStepsPerRound; step-- != 0;)
        {
            const std::size_t at = left - kRound + step * kStep;
            RotateStepRight(out + at, in + at);
        }
    }
    for (; left >= kStep; left -= kStep)
    {
        RotateStepRight(out + left - kStep, in + left - kStep);
    }
    if (left != 0 && count >= kStep && out != in + 1)
    {
        // Into another buffer the first step may cover bytes already
        // written: it writes them again as they are.
        RotateStepRight(out, in);
        return;
    }
    while (left != 0)
    {
        --left;
        out[left] = static_cast<std::uint8_t>((in[left + 1] >> 1) | (in[left] << 7));
    }
}

// out[j] = in[j] << 1 with in[j + 1]'s highest bit at the bottom, for
// j < count, where out is in or does not overlap in[0..count]. Walks from
// the start, so that in place every byte is read before it is overwritten.
inline void RotateLeft(std::uint8_t* out, const std::uint8_t* in, std::size_t count)
{
    std::size_t done = 0;
    for (; done + kRound <= count; done += kRound)
    {
        for (std::size_t step = 0; step < kStepsPerRound; ++step)
        {
            RotateStepLeft(out + done + step * kStep, in + done + step * kStep);
        }
    }
    for (; done + kStep <= count; done += kStep)
    {
        RotateStepLeft(out + done, in + done);
    }
    if (done != count && count >= kStep && out != in)
    {
        // Into another buffer the last step may cover bytes already
        // written: it writes them again as they are.
        RotateStepLeft(out + count - kStep, in + count - kStep);
        return;
    }
    for (; done < count; ++done)
    {
        out[done] = static_cast<std::uint8_t>((in[done] << 1) | (in[done + 1] >> 7));
    }
}

// Both rotations are built twice, for AVX2 (a step is one instruction per
// operation) and for the processors without it (two, 16 bytes each); the
// loader picks one at start.
#if defined(__x86_64__) && defined(__GNUC__)
#define KL_ROTATION_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KL_ROTATION_CLONES
#endif

}  // namespace

KL_ROTATION_CLONES void BitScrambleCopy(std::uint8_t* destination, const std::uint8_t* source,
                                        std::size_t length)
{
    if (destination == nullptr || source == nullptr || length == 0)
    {
        return;
    }
    // The first byte takes the last byte's lowest bit; both are read before
    // an in-place rotation overwrites them, and the first is written last.
    const std::uint8_t first = source[0];
    const std::uint8_t last = source[length - 1];
    RotateRight(destination + 1, source, length - 1);
    destination[0] = static_cast<std::uint8_t>((first >> 1) | (last << 7));
}

void BitScramble(std::uint8_t* data, std::size_t length)
{
    BitScrambleCopy(data, data, length);
}

KL_ROTATION_CLONES void BitDescrambleCopy(std::uint8_t* destination, const std::uint8_t* source,
                                          std::size_t length)
{
    if (length == 0)
    {
        return;
    }
    if (destination == nullptr || source == nullptr)
    {
        Log(L"klhelper::BitDescramble(): sData passed to be descrambled is NULL!",
            LogLevelCritical);
        return;
    }
    // The last byte takes the first byte's highest bit, saved before an
    // in-place rotation overwrites it.
    const std::uint8_t first = source[0];
    RotateLeft(destination, source, length - 1);
    destination[length - 1] = static_cast<std::uint8_t>((source[length - 1] << 1) | (first >> 7));
}

void BitDescramble(std::uint8_t* data, std::size_t length)
{
    BitDescrambleCopy(data, data, length);
}

}  // namespace klhelper
