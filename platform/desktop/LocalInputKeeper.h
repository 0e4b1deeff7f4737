#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace klplatform
{

class FileDescriptor;

// Switches a display's keyboards and pointers back on should the process
// that switched them off end without doing so itself (a crash, a kill).
// The X server keeps a device off after the program that switched it off
// has gone, which would leave the person at the display without a keyboard
// and pointer; a second process, forked from this one, keeps a note of what
// is off and switches it on when this process's end closes the pipe
// between them.
//
// Start forks, so it belongs before the process starts any thread (the
// keeper's copy then holds no lock another thread took). The keeper closes
// every descriptor it inherited but its pipe, ignores the signals that end
// a process group from its terminal or a service manager (its parent's end
// is what it waits for), and ends after its work; the destructor closes the
// pipe and waits for it a bounded time.
//
// Any thread; Keep calls are serialised.
class LocalInputKeeper
{
public:
    // Throws std::runtime_error when the keeper cannot be started.
    static std::unique_ptr<LocalInputKeeper> Start();
    ~LocalInputKeeper();
    LocalInputKeeper(const LocalInputKeeper&) = delete;
    LocalInputKeeper& operator=(const LocalInputKeeper&) = delete;

    // The keeper of this process, started by StartForThisProcess (before
    // any thread); none otherwise.
    static void StartForThisProcess();
    static LocalInputKeeper* OfThisProcess();

    // A name for one user of the keeper, whose notes replace only its own.
    std::uint32_t NewHolder();
    // Notes that the XInput devices `devices` of `display` are off for
    // `holder` (none: nothing of its is off any more). False when the keeper
    // is gone: nothing would switch them on again.
    bool Keep(std::uint32_t holder, const std::string& display, const std::vector<int>& devices);

    pid_t ProcessId() const { return m_process; }

private:
    LocalInputKeeper(pid_t process, FileDescriptor notes);

    struct State;
    const pid_t m_process;
    std::unique_ptr<State> m_state;
};

// Switches the XInput devices `devices` of `display` on again; what the
// keeper does at its parent's end. False when the display cannot be opened.
bool SwitchInputDevicesOn(const std::string& display, const std::vector<int>& devices);

}  // namespace klplatform
