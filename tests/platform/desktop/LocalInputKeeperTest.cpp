#include "platform/desktop/LocalInputKeeper.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "platform/desktop/InputInjectorX11.h"
#include "platform/files/FileDescriptor.h"
#include "tests/platform/desktop/XInputDevices.h"

namespace klplatform
{
namespace
{

constexpr int kWaitMilliseconds = 20000;

bool Readable(int descriptor)
{
    pollfd ready{descriptor, POLLIN, 0};
    return ::poll(&ready, 1, kWaitMilliseconds) == 1;
}

// The desktop process, as far as the local input goes: its keeper, the
// injector that switches the input off, and then nothing but waiting for
// its end. Tells the keeper's process id once the input is off.
[[noreturn]] void RunSwitchingProcess(int tell)
{
    pid_t keeperId = 0;
    try
    {
        const std::unique_ptr<LocalInputKeeper> keeper = LocalInputKeeper::Start();
        InputInjectorX11 injector(std::getenv("DISPLAY"), keeper.get());
        if (injector.SetLocalInputBlocked(true))
        {
            keeperId = keeper->ProcessId();
        }
        if (::write(tell, &keeperId, sizeof keeperId) != sizeof keeperId)
        {
            ::_exit(1);
        }
        for (;;)
        {
            ::pause();
        }
    }
    catch (...)
    {
        ::_exit(1);
    }
}

// What a failed assertion would leave behind, ended: the switching process
// killed and reaped (its keeper then switches the devices on), the keeper
// given a bounded time to do so and reaped, and this process no
// sub-reaper any more.
struct Leftovers
{
    pid_t process = 0;
    pid_t keeper = 0;
    Leftovers() = default;
    Leftovers(const Leftovers&) = delete;
    Leftovers& operator=(const Leftovers&) = delete;
    ~Leftovers()
    {
        if (process > 0)
        {
            ::kill(process, SIGKILL);
            ::waitpid(process, nullptr, 0);
        }
        if (keeper > 0)
        {
            FileDescriptor end(static_cast<int>(::syscall(SYS_pidfd_open, keeper, 0)));
            if (!end.IsValid() || !Readable(end.Get()))
            {
                ::kill(keeper, SIGKILL);
            }
            ::waitpid(keeper, nullptr, 0);
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
};

// A desktop process killed while its partner had the display's keyboard
// and mouse off (no chance to switch them on itself): its keeper switches
// them on, and they are on once the keeper has ended.
TEST(LocalInputKeeperTest, TheDevicesComeBackOnWhenTheProcessThatSwitchedThemOffIsKilled)
{
    // The keeper, orphaned by the kill, becomes this process's child.
    Leftovers leftovers;
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    FileDescriptor heard(ends[0]);
    FileDescriptor told(ends[1]);
    const pid_t process = ::fork();
    ASSERT_GE(process, 0);
    if (process == 0)
    {
        RunSwitchingProcess(told.Get());
    }
    leftovers.process = process;
    told.Reset();
    pid_t keeperId = 0;
    ASSERT_TRUE(Readable(heard.Get()));
    ASSERT_EQ(::read(heard.Get(), &keeperId, sizeof keeperId),
              static_cast<ssize_t>(sizeof keeperId));
    ASSERT_GT(keeperId, 0) << "the local input was not switched off";
    leftovers.keeper = keeperId;
    EXPECT_EQ(DeviceEnabledByXinput(kXvfbKeyboard), std::optional<bool>(false));
    EXPECT_EQ(DeviceEnabledByXinput(kXvfbMouse), std::optional<bool>(false));

    ASSERT_EQ(::kill(process, SIGKILL), 0);
    ASSERT_EQ(::waitpid(process, nullptr, 0), process);
    leftovers.process = 0;
    FileDescriptor keeperEnd(static_cast<int>(::syscall(SYS_pidfd_open, keeperId, 0)));
    ASSERT_TRUE(keeperEnd.IsValid());
    ASSERT_TRUE(Readable(keeperEnd.Get())) << "the keeper did not end";
    int status = -1;
    ASSERT_EQ(::waitpid(keeperId, &status, 0), keeperId);
    leftovers.keeper = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(DeviceEnabledByXinput(kXvfbKeyboard), std::optional<bool>(true));
    EXPECT_EQ(DeviceEnabledByXinput(kXvfbMouse), std::optional<bool>(true));
}

}  // namespace
}  // namespace klplatform
