#include "crypto/random/ForkDetector.h"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace
{

using klencrypt::ForkDetector;

// The exit status of a child that asks the detector twice: 0 when it was
// told of the fork once, 1 when not told, 2 when told twice.
int AskTwice(ForkDetector& detector)
{
    if (!detector.ForkedSinceLastAsked())
    {
        return 1;
    }
    return detector.ForkedSinceLastAsked() ? 2 : 0;
}

int ExitStatusOf(pid_t child)
{
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
    {
        return -1;
    }
    return WEXITSTATUS(status);
}

// A child that reseeded nothing would repeat its parent's random stream, so
// every way of forking must be told: the C library's fork, the bare system
// call (which runs none of the library's fork handlers), and a child's own
// child.
TEST(ForkDetectorTest, EveryForkedChildIsToldOnceAndTheParentNever)
{
    ForkDetector detector;
    EXPECT_TRUE(detector.UsesWipedPage()) << "the kernel offers no page wiped on fork";
    EXPECT_FALSE(detector.ForkedSinceLastAsked());

    struct Way
    {
        const char* name;
        pid_t (*fork)();
    };
    const Way ways[] = {
        {"fork()", [] { return ::fork(); }},
        {"the fork system call", [] { return static_cast<pid_t>(::syscall(SYS_fork)); }},
    };
    for (const Way& way : ways)
    {
        SCOPED_TRACE(way.name);
        const pid_t child = way.fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::_exit(AskTwice(detector));
        }
        EXPECT_EQ(ExitStatusOf(child), 0);
        EXPECT_FALSE(detector.ForkedSinceLastAsked());
    }

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const int own = AskTwice(detector);
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
        {
            ::_exit(AskTwice(detector));
        }
        const int theirs = ExitStatusOf(grandchild);
        ::_exit(own != 0 ? own : theirs != 0 ? 10 + theirs : 0);
    }
    EXPECT_EQ(ExitStatusOf(child), 0) << "1x: the child, 1x+10: the grandchild";
    EXPECT_FALSE(detector.ForkedSinceLastAsked());
}

}  // namespace
