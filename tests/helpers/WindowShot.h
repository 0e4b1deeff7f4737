#pragma once

// What the helpers that draw windows for the pictures share: a window
// command line run as the printed view's verbs run it, and the wait on the
// main loop until the windows show what the picture needs.

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace kltest
{

// Runs a verb line ("grab 3 picture.png"); a refusal is printed.
inline bool RunWindowCommand(const std::string& line)
{
    const klplatform::WindowCommandAnswer answer = klplatform::HandleWindowCommandLine(line);
    if (!answer)
    {
        std::fprintf(stderr, "%s: %s\n", line.c_str(), answer.refusal.c_str());
    }
    return static_cast<bool>(answer);
}

// Runs the main loop, asking `ready` every 50 ms; once it answers true,
// `grab` writes the pictures and the loop ends with 0 when it did, 1 when
// not. After 20 seconds without, `late` says what did not show and the loop
// ends with 1. Answers that status.
inline int GrabWhenReady(klplatform::MainLoop& loop, const std::function<bool()>& ready,
                         const std::function<bool()>& grab,
                         const std::function<std::string()>& late)
{
    constexpr auto kPatience = std::chrono::seconds(20);
    constexpr auto kPoll = std::chrono::milliseconds(50);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    int status = 1;
    std::function<void()> poll;
    poll = [&]
    {
        if (ready())
        {
            status = grab() ? 0 : 1;
            loop.Stop(status);
            return;
        }
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::fprintf(stderr, "%s\n", late().c_str());
            loop.Stop(1);
            return;
        }
        loop.PostDelayed(kPoll, poll);
    };
    loop.PostDelayed(kPoll, poll);
    loop.Run();
    return status;
}

}  // namespace kltest
