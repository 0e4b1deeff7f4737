// The supporter's input as the desktop stand-in records it: a sequence of
// commands in wire form, each handed to the input recorder. A command is
// recorded as one whole line or not at all.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "ipc/desktop/input/InputRecorder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    std::ostringstream out;
    klshared::InputRecorder recorder(out);
    std::size_t lines = 0;
    klfuzz::ForEachCommandRecord(
        data, size, 256,
        [&](const klhelper::BCommand& command)
        {
            const auto line = klshared::InputRecorder::Describe(command);
            klfuzz::Require(recorder.Record(command) == line.has_value());
            if (line)
            {
                klfuzz::Require(!line->empty() && line->find('\n') == std::string::npos);
                ++lines;
            }
        });
    const std::string text = out.str();
    std::size_t written = 0;
    for (const char c : text)
    {
        written += c == '\n' ? 1 : 0;
    }
    klfuzz::Require(written == lines && (text.empty() || text.back() == '\n'));
    return 0;
}
