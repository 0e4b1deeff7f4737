// The payload rotation's kernels against each other: every kernel this
// build has and this processor runs must rotate any bytes, at any alignment
// of source and destination and in place, into the same bytes, and undo
// them again. The product runs only the fastest kernel of the processor.
//
// Input: a byte whose bit 7 asks for in place and whose bits 0 to 4 are the
// source's offset, a byte whose bits 0 to 4 are the destination's offset
// (copying only), then the bytes to rotate.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/wire/BitRotationKernels.h"
#include "fuzz/FuzzSupport.h"

namespace
{

using klhelper::BitRotationKernel;

constexpr std::size_t kKernelOffsets = 32;

struct KernelRun
{
    std::vector<std::uint8_t> scrambled;
    std::vector<std::uint8_t> restored;
};

// Rotates `bytes` placed at the offsets through one kernel and back.
KernelRun RunKernel(BitRotationKernel kernel, const std::vector<std::uint8_t>& bytes, bool inPlace,
                    std::size_t sourceOffset, std::size_t destinationOffset)
{
    const std::size_t length = bytes.size();
    std::vector<std::uint8_t> source(sourceOffset + length);
    std::memcpy(source.data() + sourceOffset, bytes.data(), length);
    KernelRun run;
    if (inPlace)
    {
        std::uint8_t* const at = source.data() + sourceOffset;
        klhelper::BitScrambleCopyWith(kernel, at, at, length);
        run.scrambled.assign(at, at + length);
        klhelper::BitDescrambleCopyWith(kernel, at, at, length);
        run.restored.assign(at, at + length);
        return run;
    }
    std::vector<std::uint8_t> destination(destinationOffset + length);
    std::uint8_t* const into = destination.data() + destinationOffset;
    klhelper::BitScrambleCopyWith(kernel, into, source.data() + sourceOffset, length);
    run.scrambled.assign(into, into + length);
    // Back into the source's buffer, whose bytes the rotation left alone.
    klfuzz::Require(std::memcmp(source.data() + sourceOffset, bytes.data(), length) == 0);
    klhelper::BitDescrambleCopyWith(kernel, source.data() + sourceOffset, into, length);
    run.restored.assign(source.begin() + static_cast<std::ptrdiff_t>(sourceOffset), source.end());
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    const std::uint8_t placement = input.TakeByte();
    const bool inPlace = (placement & 0x80) != 0;
    const std::size_t sourceOffset = placement % kKernelOffsets;
    const std::size_t destinationOffset = input.TakeByte() % kKernelOffsets;
    const std::vector<std::uint8_t> bytes = input.TakeRest();
    if (bytes.empty())
    {
        return 0;
    }
    const KernelRun portable =
        RunKernel(BitRotationKernel::Portable, bytes, inPlace, sourceOffset, destinationOffset);
    klfuzz::Require(portable.restored == bytes);
    if (klhelper::BitRotationKernelRuns(BitRotationKernel::Avx2))
    {
        const KernelRun avx2 =
            RunKernel(BitRotationKernel::Avx2, bytes, inPlace, sourceOffset, destinationOffset);
        klfuzz::Require(avx2.scrambled == portable.scrambled && avx2.restored == bytes);
    }
    return 0;
}
