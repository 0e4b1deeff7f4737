#pragma once

#include <atomic>
#include <cstdint>

namespace klhelper
{

// A 32-bit sequence of command IDs that skips 0 when it wraps. Safe to use
// from any thread.
class CommandIdCounter
{
public:
    explicit CommandIdCounter(std::uint32_t start) : m_value(start) {}

    // The next ID: one more than the last, never 0.
    std::uint32_t Next();

    // The start value of the process-wide sequence: the process ID times
    // 100000, modulo 2^32, so that the IDs of processes rarely overlap.
    static std::uint32_t SeedForProcess(std::uint32_t processId);

private:
    std::atomic<std::uint32_t> m_value;
};

}  // namespace klhelper
