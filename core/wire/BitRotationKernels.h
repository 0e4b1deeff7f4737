#pragma once

// The kernels behind BitScrambleCopy and BitDescrambleCopy (BitScramble.h),
// each reachable on its own, so that tests and the fuzz target hold every
// kernel this build has against the others on any processor: the product
// calls BitScramble.h, which picks the fastest kernel the processor runs,
// and would otherwise never run the portable one where AVX2 is present.

#include <cstddef>
#include <cstdint>

namespace klhelper
{

enum class BitRotationKernel
{
    // Vector steps of the compiler's generic vectors: any processor.
    Portable,
    // AVX2 instructions: built on x86-64 only, run where the processor has them.
    Avx2
};

// Whether this build has the kernel and this processor runs it.
bool BitRotationKernelRuns(BitRotationKernel kernel);

// BitScrambleCopy and BitDescrambleCopy through the given kernel (the
// portable one where the given one does not run here); `destination` is
// `source` or does not overlap it. Both buffers are non-null and `length` is
// not 0: the public functions check that.
void BitScrambleCopyWith(BitRotationKernel kernel, std::uint8_t* destination,
                         const std::uint8_t* source, std::size_t length);
void BitDescrambleCopyWith(BitRotationKernel kernel, std::uint8_t* destination,
                           const std::uint8_t* source, std::size_t length);

}  // namespace klhelper
