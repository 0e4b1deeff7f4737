#include "platform/process/ProcessorCodePath.h"

namespace klplatform
{

std::string ProcessorCodePathTag()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return "AVX2";
    if (__builtin_cpu_supports("avx"))
        return "AVX";
    if (__builtin_cpu_supports("sse4.2"))
        return "SSE4.2";
    if (__builtin_cpu_supports("ssse3"))
        return "SSSE3";
    if (__builtin_cpu_supports("sse2"))
        return "SSE2";
    return "generic";
#elif defined(__aarch64__)
    return "NEON";
#else
    return "generic";
#endif
}

}  // namespace klplatform
