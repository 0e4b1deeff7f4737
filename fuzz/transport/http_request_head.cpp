// HTTP request heads, as clients of the tunnel port send them: the parser
// must reject what is malformed or too large without reading past the
// buffer, and a head split into chunks (the first byte picks their size)
// must give the same answer and the same head as the head in one piece.
// A parser reset and a head cleared after a parse, as a connection reuses
// them for its next request, must give what fresh ones give.

#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "transport/connections/HttpRequestParser.h"

namespace
{

struct Run
{
    klasiolib::HttpRequestParser::Result result = klasiolib::HttpRequestParser::Result::NeedMore;
    std::size_t consumed = 0;
    klasiolib::HttpRequestHead head;
};

void ParseInChunks(klasiolib::HttpRequestParser& parser, Run& run, const std::uint8_t* data,
                   std::size_t size, std::size_t chunk)
{
    while (run.consumed < size)
    {
        const std::size_t length = size - run.consumed < chunk ? size - run.consumed : chunk;
        const auto outcome = parser.Parse(run.head, data + run.consumed, length);
        run.consumed += outcome.consumed;
        run.result = outcome.result;
        if (outcome.result != klasiolib::HttpRequestParser::Result::NeedMore)
        {
            break;
        }
    }
}

Run ParseInChunks(const std::uint8_t* data, std::size_t size, std::size_t chunk)
{
    Run run;
    klasiolib::HttpRequestParser parser;
    ParseInChunks(parser, run, data, size, chunk);
    return run;
}

bool SameHead(const klasiolib::HttpRequestHead& a, const klasiolib::HttpRequestHead& b)
{
    if (a.method != b.method || a.uri != b.uri || a.versionMajor != b.versionMajor ||
        a.versionMinor != b.versionMinor || a.fields.size() != b.fields.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.fields.size(); ++i)
    {
        if (a.fields[i].name != b.fields[i].name || a.fields[i].value != b.fields[i].value)
        {
            return false;
        }
    }
    return true;
}

bool SameRun(const Run& a, const Run& b)
{
    return a.result == b.result && a.consumed == b.consumed && SameHead(a.head, b.head);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    klfuzz::SilenceLoggingOnce();
    if (size == 0)
    {
        return 0;
    }
    const std::size_t chunk = static_cast<std::size_t>(data[0] % 16) + 1;
    const Run whole = ParseInChunks(data + 1, size - 1, size);
    const Run pieces = ParseInChunks(data + 1, size - 1, chunk);
    if (!SameRun(whole, pieces))
    {
        __builtin_trap();
    }

    klasiolib::HttpRequestParser parser;
    Run reused;
    ParseInChunks(parser, reused, data + 1, size - 1, chunk);
    parser.Reset();
    reused.head.Clear();
    reused.result = klasiolib::HttpRequestParser::Result::NeedMore;
    reused.consumed = 0;
    ParseInChunks(parser, reused, data + 1, size - 1, size);
    if (!SameRun(whole, reused))
    {
        __builtin_trap();
    }
    return 0;
}
