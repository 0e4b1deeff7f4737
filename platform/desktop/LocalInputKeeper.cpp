#include "platform/desktop/LocalInputKeeper.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/desktop/InputDevicesX11.h"
#include "platform/desktop/XErrors.h"
#include "platform/files/FileDescriptor.h"
#include "platform/process/DescriptorClosing.h"

namespace klplatform
{
namespace
{

// The descriptor the keeper reads its notes from.
constexpr int kNotesDescriptor = 3;
// How long the end waits for the keeper: switching devices on is a few
// requests to the X server, done at once.
constexpr std::chrono::seconds kKeeperEnd{5};
constexpr std::chrono::milliseconds kKeeperEndPoll{10};

std::unique_ptr<LocalInputKeeper>& ThisProcessKeeper()
{
    static std::unique_ptr<LocalInputKeeper> keeper;
    return keeper;
}

// A note is one line: the holder, the display and the devices' ids, apart
// by tabs ("1\t:0\t6,7"); a holder without devices has none off.
struct Note
{
    std::string display;
    std::vector<int> devices;
};

void TakeNote(const std::string& line, std::map<std::uint32_t, Note>& notes)
{
    std::istringstream fields(line);
    std::string holder;
    Note note;
    std::string devices;
    if (!std::getline(fields, holder, '\t') || !std::getline(fields, note.display, '\t'))
    {
        return;
    }
    std::getline(fields, devices);
    std::istringstream ids(devices);
    std::string id;
    while (std::getline(ids, id, ','))
    {
        if (!id.empty())
        {
            note.devices.push_back(std::stoi(id));
        }
    }
    notes[static_cast<std::uint32_t>(std::stoul(holder))] = std::move(note);
}

// The keeper's life: notes until the parent's end closes the pipe, then
// what is still off back on.
[[noreturn]] void RunKeeper()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
    {
        std::signal(signal, SIG_IGN);
    }
    std::map<std::uint32_t, Note> notes;
    std::string pending;
    char buffer[512];
    for (;;)
    {
        const ssize_t got = ::read(kNotesDescriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got <= 0)
        {
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end = pending.find('\n'); end != std::string::npos;
             end = pending.find('\n'))
        {
            try
            {
                TakeNote(pending.substr(0, end), notes);
            }
            catch (const std::exception&)
            {
                // Written by the parent alone; a line it did not write
                // is passed over.
            }
            pending.erase(0, end + 1);
        }
    }
    int status = 0;
    for (const auto& [holder, note] : notes)
    {
        if (!note.devices.empty() && !SwitchInputDevicesOn(note.display, note.devices))
        {
            status = 1;
        }
    }
    // No exit handlers: they are the parent's.
    ::_exit(status);
}

}  // namespace

struct LocalInputKeeper::State
{
    std::mutex mutex;
    FileDescriptor notes;
    std::uint32_t lastHolder = 0;
};

std::unique_ptr<LocalInputKeeper> LocalInputKeeper::Start()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    {
        throw std::runtime_error("no socket pair for the local input's keeper");
    }
    FileDescriptor keeperEnd(ends[0]);
    FileDescriptor ownEnd(ends[1]);
    const int descriptorLimit = DescriptorLimit();
    const pid_t process = ::fork();
    if (process < 0)
    {
        throw std::runtime_error("the local input's keeper cannot be started");
    }
    if (process == 0)
    {
        // Nothing of the parent's stays open here but the notes (an X
        // connection or socket held here would outlive the parent).
        if (::dup2(keeperEnd.Get(), kNotesDescriptor) < 0)
        {
            ::_exit(2);
        }
        CloseAllButStandardAnd(kNotesDescriptor, descriptorLimit);
        RunKeeper();
    }
    return std::unique_ptr<LocalInputKeeper>(new LocalInputKeeper(process, std::move(ownEnd)));
}

LocalInputKeeper::LocalInputKeeper(pid_t process, FileDescriptor notes)
    : m_process(process), m_state(std::make_unique<State>())
{
    m_state->notes = std::move(notes);
}

LocalInputKeeper::~LocalInputKeeper()
{
    m_state->notes.Reset();
    const auto deadline = std::chrono::steady_clock::now() + kKeeperEnd;
    while (::waitpid(m_process, nullptr, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            ::kill(m_process, SIGKILL);
            ::waitpid(m_process, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(kKeeperEndPoll);
    }
}

void LocalInputKeeper::StartForThisProcess()
{
    if (!ThisProcessKeeper())
    {
        ThisProcessKeeper() = Start();
    }
}

LocalInputKeeper* LocalInputKeeper::OfThisProcess()
{
    return ThisProcessKeeper().get();
}

std::uint32_t LocalInputKeeper::NewHolder()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return ++m_state->lastHolder;
}

bool LocalInputKeeper::Keep(std::uint32_t holder, const std::string& display,
                            const std::vector<int>& devices)
{
    if (display.find_first_of("\t\n") != std::string::npos)
    {
        return false;
    }
    std::string line = std::to_string(holder) + '\t' + display + '\t';
    for (std::size_t i = 0; i < devices.size(); ++i)
    {
        line += (i == 0 ? "" : ",") + std::to_string(devices[i]);
    }
    line += '\n';
    std::lock_guard<std::mutex> lock(m_state->mutex);
    std::size_t sent = 0;
    while (sent < line.size())
    {
        const ssize_t wrote =
            ::send(m_state->notes.Get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR)
        {
            continue;
        }
        if (wrote <= 0)
        {
            return false;
        }
        sent += static_cast<std::size_t>(wrote);
    }
    return true;
}

bool SwitchInputDevicesOn(const std::string& display, const std::vector<int>& devices)
{
    KeepXErrorsNonFatal();
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr)
    {
        return false;
    }
    const bool switched = SwitchInputDevices(connection, devices, true);
    XCloseDisplay(connection);
    return switched;
}

}  // namespace klplatform
