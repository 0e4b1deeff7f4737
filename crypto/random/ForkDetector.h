#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace klencrypt
{

// Tells a process that it is a forked child of the one that made the
// detector (or of such a child), without a system call per question where the
// kernel helps: a page that the kernel hands every forked child zero-filled,
// whichever way it was forked, carries a mark. Without that page the process
// ID is compared. Not thread-safe: the owner's lock guards it.
class ForkDetector
{
public:
    ForkDetector();
    ~ForkDetector();
    ForkDetector(const ForkDetector&) = delete;
    ForkDetector& operator=(const ForkDetector&) = delete;

    // True on the first question after each fork, in the child; else false.
    bool ForkedSinceLastAsked();
    // Whether the kernel's page is used (else the process ID).
    bool UsesWipedPage() const { return m_mark != nullptr; }

private:
    std::uint8_t* m_mark = nullptr;
    std::size_t m_length = 0;
    pid_t m_owner;
};

}  // namespace klencrypt
