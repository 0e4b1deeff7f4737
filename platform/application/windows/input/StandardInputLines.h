#pragma once

#include <functional>
#include <memory>
#include <string>

namespace klplatform
{

class MainLoop;

// Reads the lines that arrive on standard input on a thread of its own and
// hands each, without its line break, to the main loop, where `handler`
// runs it (the headless layer's way to act as the user). The reading ends
// at the end of the input, which also ends a last line without a line
// break, or at Stop.
//
// Threads: Start and Stop on the main thread; `handler` runs on the main
// loop. Stop joins the reader (it waits in poll, woken through a pipe, so
// it returns at once) and no handler runs for a line read after it.
class StandardInputLines
{
public:
    using Handler = std::function<void(const std::string& line)>;

    StandardInputLines();
    ~StandardInputLines();
    StandardInputLines(const StandardInputLines&) = delete;
    StandardInputLines& operator=(const StandardInputLines&) = delete;

    // Starts reading the descriptor (standard input unless given) for the
    // loop (the process's main loop unless given); false when the wake-up
    // pipe cannot be made.
    bool Start(Handler handler, int descriptor = 0, MainLoop* loop = nullptr);
    void Stop();

private:
    struct Reader;
    std::unique_ptr<Reader> m_reader;
};

}  // namespace klplatform
