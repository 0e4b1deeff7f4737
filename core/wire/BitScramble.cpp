#include "core/wire/BitScramble.h"

#include <cstring>

#include "core/logging/Logging.h"
#include "core/wire/BitRotationKernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KL_ROTATION_AVX2 1
#endif

namespace klhelper
{
namespace
{

// A step rotates 32 bytes. Right(out, in): out[j] = in[j + 1] >> 1 with
// in[j]'s lowest bit on top; Left(out, in): out[j] = in[j] << 1 with
// in[j + 1]'s highest bit at the bottom. Both read all of in[0..32] before
// they write out, so that out may be in + 1 (Right) or in (Left).
constexpr std::size_t kStep = 32;

// For any processor: 32 bytes as sixteen 16-bit lanes. There are no
// byte-wide shifts, so each byte is masked before the 16-bit shift and no
// bit crosses into its lane's other byte.
struct PortableSteps
{
    typedef std::uint16_t Lanes __attribute__((vector_size(kStep)));

    static void Right(std::uint8_t* out, const std::uint8_t* in)
    {
        Lanes before;
        Lanes at;
        std::memcpy(&before, in, kStep);
        std::memcpy(&at, in + 1, kStep);
        const Lanes rotated = ((before & 0x0101) << 7) | ((at & 0xFEFE) >> 1);
        std::memcpy(out, &rotated, kStep);
    }

    static void Left(std::uint8_t* out, const std::uint8_t* in)
    {
        Lanes at;
        Lanes after;
        std::memcpy(&at, in, kStep);
        std::memcpy(&after, in + 1, kStep);
        const Lanes rotated = ((at & 0x7F7F) << 1) | ((after & 0x8080) >> 7);
        std::memcpy(out, &rotated, kStep);
    }
};

#ifdef KL_ROTATION_AVX2
// With AVX2 a step takes five instructions, one fewer than with shifts:
// Right halves the byte with its lowest bit cleared by the rounding byte
// average with 0 or 255 ((b + 255 + 1) / 2 = b / 2 + 128); Left doubles the
// byte by adding it to itself and subtracts the signed compare of the next
// byte below zero (-1 where its highest bit is set).
struct Avx2Steps
{
    __attribute__((target("avx2"))) static void Right(std::uint8_t* out, const std::uint8_t* in)
    {
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 1));
        const __m256i even = _mm256_and_si256(at, _mm256_set1_epi8(static_cast<char>(0xFE)));
        const __m256i lowest = _mm256_and_si256(before, _mm256_set1_epi8(1));
        const __m256i top = _mm256_cmpeq_epi8(lowest, _mm256_set1_epi8(1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_avg_epu8(even, top));
    }

    __attribute__((target("avx2"))) static void Left(std::uint8_t* out, const std::uint8_t* in)
    {
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 1));
        const __m256i highest = _mm256_cmpgt_epi8(_mm256_setzero_si256(), after);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_sub_epi8(_mm256_add_epi8(at, at), highest));
    }
};
#endif

// Eight steps a round, so that the loop's own count and jump are a small
// part of the instructions.
constexpr std::size_t kStepsPerRound = 8;
constexpr std::size_t kRound = kStepsPerRound * kStep;

// out[j] = in[j + 1] >> 1 with in[j]'s lowest bit on top, for j < count,
// where out is in + 1 or does not overlap in[0..count]. Walks from the end,
// so that in place every byte is read before the step below overwrites it.
template <typename Steps>
void RotateRight(std::uint8_t* out, const std::uint8_t* in, std::size_t count)
{
    std::size_t left = count;
    for (; left >= kRound; left -= kRound)
    {
        for (std::size_t step = kStepsPerRound; step-- != 0;)
        {
            const std::size_t at = left - kRound + step * kStep;
            Steps::Right(out + at, in + at);
        }
    }
    for (; left >= kStep; left -= kStep)
    {
        Steps::Right(out + left - kStep, in + left - kStep);
    }
    if (left != 0 && count >= kStep && out != in + 1)
    {
        // Into another buffer the first step may cover bytes already
        // written: it writes them again as they are.
        Steps::Right(out, in);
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
template <typename Steps>
void RotateLeft(std::uint8_t* out, const std::uint8_t* in, std::size_t count)
{
    std::size_t done = 0;
    for (; done + kRound <= count; done += kRound)
    {
        for (std::size_t step = 0; step < kStepsPerRound; ++step)
        {
            Steps::Left(out + done + step * kStep, in + done + step * kStep);
        }
    }
    for (; done + kStep <= count; done += kStep)
    {
        Steps::Left(out + done, in + done);
    }
    if (done != count && count >= kStep && out != in)
    {
        // Into another buffer the last step may cover bytes already
        // written: it writes them again as they are.
        Steps::Left(out + count - kStep, in + count - kStep);
        return;
    }
    for (; done < count; ++done)
    {
        out[done] = static_cast<std::uint8_t>((in[done] << 1) | (in[done + 1] >> 7));
    }
}

// The first byte takes the last byte's lowest bit; both are read before an
// in-place rotation overwrites them, and the first is written last.
template <typename Steps>
void ScrambleCopy(std::uint8_t* destination, const std::uint8_t* source, std::size_t length)
{
    const std::uint8_t first = source[0];
    const std::uint8_t last = source[length - 1];
    RotateRight<Steps>(destination + 1, source, length - 1);
    destination[0] = static_cast<std::uint8_t>((first >> 1) | (last << 7));
}

// The last byte takes the first byte's highest bit, saved before an
// in-place rotation overwrites it.
template <typename Steps>
void DescrambleCopy(std::uint8_t* destination, const std::uint8_t* source, std::size_t length)
{
    const std::uint8_t first = source[0];
    RotateLeft<Steps>(destination, source, length - 1);
    destination[length - 1] = static_cast<std::uint8_t>((source[length - 1] << 1) | (first >> 7));
}

#ifdef KL_ROTATION_AVX2
// Built for AVX2 with every call inlined, the steps' too; chosen at run time
// where the processor has it.
__attribute__((target("avx2"), flatten)) void ScrambleCopyAvx2(std::uint8_t* destination,
                                                               const std::uint8_t* source,
                                                               std::size_t length)
{
    ScrambleCopy<Avx2Steps>(destination, source, length);
}

__attribute__((target("avx2"), flatten)) void DescrambleCopyAvx2(std::uint8_t* destination,
                                                                 const std::uint8_t* source,
                                                                 std::size_t length)
{
    DescrambleCopy<Avx2Steps>(destination, source, length);
}

bool HasAvx2()
{
    static const bool kHas = __builtin_cpu_supports("avx2");
    return kHas;
}
#endif

// The public functions ask for the fastest kernel; where the processor does
// not run it, the portable one stands in.
constexpr BitRotationKernel kFastestKernel = BitRotationKernel::Avx2;

}  // namespace

bool BitRotationKernelRuns(BitRotationKernel kernel)
{
    switch (kernel)
    {
        case BitRotationKernel::Portable:
            return true;
        case BitRotationKernel::Avx2:
#ifdef KL_ROTATION_AVX2
            return HasAvx2();
#else
            return false;
#endif
    }
    return false;
}

void BitScrambleCopyWith(BitRotationKernel kernel, std::uint8_t* destination,
                         const std::uint8_t* source, std::size_t length)
{
#ifdef KL_ROTATION_AVX2
    if (kernel == BitRotationKernel::Avx2 && HasAvx2())
    {
        ScrambleCopyAvx2(destination, source, length);
        return;
    }
#endif
    static_cast<void>(kernel);
    ScrambleCopy<PortableSteps>(destination, source, length);
}

void BitDescrambleCopyWith(BitRotationKernel kernel, std::uint8_t* destination,
                           const std::uint8_t* source, std::size_t length)
{
#ifdef KL_ROTATION_AVX2
    if (kernel == BitRotationKernel::Avx2 && HasAvx2())
    {
        DescrambleCopyAvx2(destination, source, length);
        return;
    }
#endif
    static_cast<void>(kernel);
    DescrambleCopy<PortableSteps>(destination, source, length);
}

void BitScrambleCopy(std::uint8_t* destination, const std::uint8_t* source, std::size_t length)
{
    if (destination == nullptr || source == nullptr || length == 0)
    {
        return;
    }
    BitScrambleCopyWith(kFastestKernel, destination, source, length);
}

void BitScramble(std::uint8_t* data, std::size_t length)
{
    BitScrambleCopy(data, data, length);
}

void BitDescrambleCopy(std::uint8_t* destination, const std::uint8_t* source, std::size_t length)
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
    BitDescrambleCopyWith(kFastestKernel, destination, source, length);
}

void BitDescramble(std::uint8_t* data, std::size_t length)
{
    BitDescrambleCopy(data, data, length);
}

}  // namespace klhelper
