#include "platform/application/windows/input/StandardInputLines.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/application/loop/MainLoop.h"
#include "platform/files/FileDescriptor.h"

namespace klplatform
{

struct StandardInputLines::Reader
{
    int descriptor = 0;
    MainLoop* loop = nullptr;
    FileDescriptor wakeRead;
    FileDescriptor wakeWrite;
    std::shared_ptr<std::atomic<bool>> live = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<Handler> handler;
    std::thread thread;

    void Run()
    {
        std::string pending;
        char buffer[512];
        for (;;)
        {
            pollfd fds[2] = {{descriptor, POLLIN, 0}, {wakeRead.Get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                {
                    continue;
                }
                return;
            }
            if (fds[1].revents != 0)
            {
                return;
            }
            const ssize_t count = ::read(descriptor, buffer, sizeof(buffer));
            if (count < 0 && errno == EINTR)
            {
                continue;
            }
            if (count <= 0)
            {
                // The last line counts also without a final line break.
                if (count == 0 && !pending.empty())
                {
                    Hand(std::move(pending));
                }
                return;
            }
            pending.append(buffer, static_cast<std::size_t>(count));
            for (std::size_t end = pending.find('\n'); end != std::string::npos;
                 end = pending.find('\n'))
            {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                Hand(std::move(line));
            }
        }
    }

    // Posts the line, without a Windows line break's CR, to the loop.
    void Hand(std::string line)
    {
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        loop->Post(
            [live = live, handler = handler, line = std::move(line)]
            {
                if (live->load())
                {
                    (*handler)(line);
                }
            });
    }
};

StandardInputLines::StandardInputLines() = default;

StandardInputLines::~StandardInputLines()
{
    Stop();
}

bool StandardInputLines::Start(Handler handler, int descriptor, MainLoop* loop)
{
    Stop();
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
    {
        return false;
    }
    auto reader = std::make_unique<Reader>();
    reader->descriptor = descriptor;
    reader->loop = loop ? loop : &MainLoop::Instance();
    reader->wakeRead = FileDescriptor(pipeEnds[0]);
    reader->wakeWrite = FileDescriptor(pipeEnds[1]);
    reader->handler = std::make_shared<Handler>(std::move(handler));
    reader->thread = std::thread([raw = reader.get()] { raw->Run(); });
    m_reader = std::move(reader);
    return true;
}

void StandardInputLines::Stop()
{
    if (!m_reader)
    {
        return;
    }
    m_reader->live->store(false);
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_reader->wakeWrite.Get(), &wake, 1);
    m_reader->thread.join();
    m_reader.reset();
}

}  // namespace klplatform
