#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "transport/connections/HttpRequestParser.h"

namespace
{

using klasiolib::HttpHeaderField;
using klasiolib::HttpRequestHead;
using klasiolib::HttpRequestParser;
using Result = klasiolib::HttpRequestParser::Result;

struct ParsedHead
{
    Result result = Result::NeedMore;
    std::size_t consumed = 0;
    HttpRequestHead head;
};

// The head fed in chunks of `chunk` bytes (0: in one piece).
ParsedHead ParseHead(const std::string& text, std::size_t chunk = 0)
{
    ParsedHead parsed;
    HttpRequestParser parser;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t step = chunk == 0 ? text.size() : chunk;
    while (parsed.consumed < text.size())
    {
        const std::size_t length = std::min(step, text.size() - parsed.consumed);
        const auto outcome = parser.Parse(parsed.head, bytes + parsed.consumed, length);
        parsed.consumed += outcome.consumed;
        parsed.result = outcome.result;
        if (outcome.result != Result::NeedMore)
        {
            break;
        }
    }
    return parsed;
}

bool SameFields(const std::vector<HttpHeaderField>& a, const std::vector<HttpHeaderField>& b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (a[i].name != b[i].name || a[i].value != b[i].value)
        {
            return false;
        }
    }
    return true;
}

void ExpectSameHead(const HttpRequestHead& a, const HttpRequestHead& b)
{
    EXPECT_EQ(a.method, b.method);
    EXPECT_EQ(a.uri, b.uri);
    EXPECT_EQ(a.versionMajor, b.versionMajor);
    EXPECT_EQ(a.versionMinor, b.versionMinor);
    EXPECT_TRUE(SameFields(a.fields, b.fields));
}

TEST(HttpRequestParserTest, AcceptedHeads)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::string method, uri;
        int major, minor;
        std::vector<HttpHeaderField> fields;
    };
    const Case cases[] = {
        {"bare LF request line and bare LF end",
         "GET /din.aspx HTTP/1.1\n\n",
         "GET",
         "/din.aspx",
         1,
         1,
         {}},
        {"CR LF everywhere",
         "POST /dout.aspx?s=5 HTTP/1.0\r\nContent-Length: 3\r\n\r\n",
         "POST",
         "/dout.aspx?s=5",
         1,
         0,
         {{"Content-Length", "3"}}},
        {"leading blank lines and runs of blanks",
         "\r\n\n  GET \t /x   HTTP/1.1  \r\n\r\n",
         "GET",
         "/x",
         1,
         1,
         {}},
        {"continuation appended without separator",
         "GET / HTTP/1.1\nX-Long: one\n  two\n\ttwo-b\nHost: h\n\n",
         "GET",
         "/",
         1,
         1,
         {{"X-Long", "onetwotwo-b"}, {"Host", "h"}}},
        {"one blank after the colon is dropped, a second kept",
         "GET / HTTP/1.1\r\nX-Two:  kept\r\nX-None:value\r\n\r\n",
         "GET",
         "/",
         1,
         1,
         {{"X-Two", " kept"}, {"X-None", "value"}}},
        {"empty value", "GET / HTTP/1.1\r\nX-Empty:\r\n\r\n", "GET", "/", 1, 1, {{"X-Empty", ""}}},
        {"0xFF in the URI is an ordinary byte",
         "GET /\xff HTTP/1.1\r\n\r\n",
         "GET",
         "/\xff",
         1,
         1,
         {}},
        {"names keep their case",
         "GET / HTTP/1.1\r\ncOnTeNt-LeNgTh: 1\r\n\r\n",
         "GET",
         "/",
         1,
         1,
         {{"cOnTeNt-LeNgTh", "1"}}},
        {"nine-digit version numbers",
         "GET / HTTP/123456789.987654321\r\n\r\n",
         "GET",
         "/",
         123456789,
         987654321,
         {}},
        {"tab and high bytes in a value",
         "GET / HTTP/1.1\r\nX-V: a\tb\xc3\xa9\r\n\r\n",
         "GET",
         "/",
         1,
         1,
         {{"X-V", "a\tb\xc3\xa9"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const ParsedHead whole = ParseHead(c.text);
        ASSERT_EQ(whole.result, Result::Complete);
        EXPECT_EQ(whole.consumed, c.text.size());
        EXPECT_EQ(whole.head.method, c.method);
        EXPECT_EQ(whole.head.uri, c.uri);
        EXPECT_EQ(whole.head.versionMajor, c.major);
        EXPECT_EQ(whole.head.versionMinor, c.minor);
        EXPECT_TRUE(SameFields(whole.head.fields, c.fields));
        // One byte per read gives the same head.
        const ParsedHead bytewise = ParseHead(c.text, 1);
        EXPECT_EQ(bytewise.result, Result::Complete);
        ExpectSameHead(bytewise.head, whole.head);
    }
}

TEST(HttpRequestParserTest, RefusedHeads)
{
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"lower-case version word", "GET / http/1.1\r\n\r\n"},
        {"missing minor number", "GET / HTTP/1.\r\n\r\n"},
        {"missing major number", "GET / HTTP/.1\r\n\r\n"},
        {"control byte in the URI", std::string("GET /a\x01 HTTP/1.1\r\n\r\n")},
        {"DEL in the URI", "GET /a\x7f HTTP/1.1\r\n\r\n"},
        {"0xFF in the method", "G\xffT / HTTP/1.1\r\n\r\n"},
        {"0xFF in a field name", "GET / HTTP/1.1\r\nX\xff: v\r\n\r\n"},
        {"separator in the method", "GE:T / HTTP/1.1\r\n\r\n"},
        {"continuation before any field", "GET / HTTP/1.1\r\n continued\r\n\r\n"},
        {"blank before a field's colon", "GET / HTTP/1.1\r\nName : v\r\n\r\n"},
        {"control byte in a value", std::string("GET / HTTP/1.1\r\nX: a\x02\r\n\r\n")},
        {"ten-digit major", "GET / HTTP/1234567890.1\r\n\r\n"},
        {"ten-digit minor", "GET / HTTP/1.1234567890\r\n\r\n"},
        {"line of more than 8 KiB", "GET /" + std::string(8 * 1024, 'a') + " HTTP/1.1\r\n\r\n"},
        {"field line of more than 8 KiB",
         "GET / HTTP/1.1\r\nX: " + std::string(8 * 1024, 'v') + "\r\n\r\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseHead(c.text).result, Result::Bad);
        EXPECT_EQ(ParseHead(c.text, 1).result, Result::Bad);
    }
}

TEST(HttpRequestParserTest, SizeBoundsOfTheWholeHead)
{
    auto withFields = [](int count, std::size_t valueSize)
    {
        std::string text = "GET / HTTP/1.1\r\n";
        for (int i = 0; i < count; ++i)
        {
            text += "X-" + std::to_string(i) + ": " + std::string(valueSize, 'v') + "\r\n";
        }
        return text + "\r\n";
    };
    EXPECT_EQ(ParseHead(withFields(100, 1)).result, Result::Complete);
    EXPECT_EQ(ParseHead(withFields(101, 1)).result, Result::Bad) << "more than 100 fields";
    // 60 fields of 1,000 bytes fit 64 KiB; 70 do not.
    EXPECT_EQ(ParseHead(withFields(60, 1000)).result, Result::Complete);
    EXPECT_EQ(ParseHead(withFields(70, 1000)).result, Result::Bad);
    // A value continued across lines is bounded by the head's total.
    std::string continued = "GET / HTTP/1.1\r\nX: v\r\n";
    while (continued.size() < 70 * 1024)
    {
        continued += " " + std::string(1000, 'c') + "\r\n";
    }
    EXPECT_EQ(ParseHead(continued + "\r\n").result, Result::Bad);
    // Blank lines before the request count too.
    EXPECT_EQ(ParseHead(std::string(65 * 1024, '\n') + "GET / HTTP/1.1\r\n\r\n").result,
              Result::Bad);
}

TEST(HttpRequestParserTest, StopsAtTheEndOfTheHeadAndResets)
{
    const std::string first = "POST /dout.aspx HTTP/1.1\r\nContent-Length: 3\r\n\r\n";
    const std::string bytes = first + "123GET /next HTTP/1.1\r\n\r\n";
    HttpRequestParser parser;
    HttpRequestHead head;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto outcome = parser.Parse(head, data, bytes.size());
    EXPECT_EQ(outcome.result, Result::Complete);
    EXPECT_EQ(outcome.consumed, first.size()) << "the body stays in the buffer";

    parser.Reset();
    head.Clear();
    const std::string next = "GET /next HTTP/1.1\r\n\r\n";
    const auto again =
        parser.Parse(head, reinterpret_cast<const std::uint8_t*>(next.data()), next.size());
    EXPECT_EQ(again.result, Result::Complete);
    EXPECT_EQ(head.uri, "/next");

    // Need more until the last byte.
    HttpRequestParser partial;
    HttpRequestHead partialHead;
    EXPECT_EQ(partial.Parse(partialHead, data, first.size() - 1).result, Result::NeedMore);
}

// The head fed to Consume one byte at a time, as Parse would without its
// runs.
ParsedHead ConsumeHead(const std::string& text)
{
    ParsedHead parsed;
    HttpRequestParser parser;
    for (const char c : text)
    {
        ++parsed.consumed;
        parsed.result = parser.Consume(parsed.head, static_cast<std::uint8_t>(c));
        if (parsed.result != Result::NeedMore)
        {
            break;
        }
    }
    return parsed;
}

// Parse takes the runs of a URI, a field name or a value at once: it ends
// where Consume ends, at the same byte, with the same head, up to and across
// each bound.
TEST(HttpRequestParserTest, ParseAgreesWithConsumeAtEveryBound)
{
    const std::size_t line = HttpRequestParser::kMaxLineBytes;
    const std::string start = "GET / HTTP/1.1\r\n";
    std::vector<std::string> heads = {
        "POST /dout.aspx?s=12345678&p=10000001 HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n"
        "X-Connection:keep-alive\t x\r\n continued\r\n\r\nbody",
        "GET /a b HTTP/1.1\r\n\r\n",
        "GET /\x01 HTTP/1.1\r\n\r\n",
        start + "Bad(name: v\r\n\r\n",
        start + "X: a\x7f\r\n\r\n",
    };
    for (const std::size_t length : {line - 1, line, line + 1, line + 10})
    {
        // A request line, a field name and a field value of `length` bytes.
        const std::size_t uri = length - std::string("GET / HTTP/1.1\r").size();
        heads.push_back("GET /" + std::string(uri, 'u') + " HTTP/1.1\r\n\r\n");
        heads.push_back(start + std::string(length - 2, 'N') + ": \r\n\r\n");
        heads.push_back(start + "X: " + std::string(length - 4, 'v') + "\r\n\r\n");
    }
    std::string big = start;
    while (big.size() < HttpRequestParser::kMaxHeadBytes + 100)
    {
        big += "X: " + std::string(1000, 'v') + "\r\n";
    }
    heads.push_back(big + "\r\n");
    for (const std::string& head : heads)
    {
        SCOPED_TRACE(head.substr(0, 40) + " (" + std::to_string(head.size()) + " bytes)");
        const ParsedHead bytewise = ConsumeHead(head);
        for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{7}})
        {
            const ParsedHead parsed = ParseHead(head, chunk);
            EXPECT_EQ(parsed.result, bytewise.result) << chunk;
            EXPECT_EQ(parsed.consumed, bytewise.consumed) << chunk;
            ExpectSameHead(parsed.head, bytewise.head);
        }
    }
}

// The seeds of the fuzz target: chunked and whole parses agree.
TEST(HttpRequestParserTest, FuzzCorpusParsesAlikeInChunks)
{
    const char* source = std::getenv("KL_TEST_SOURCE_DIR");
    const std::filesystem::path root = source != nullptr ? std::filesystem::path(source)
                                                         : std::filesystem::path(__FILE__)
                                                               .parent_path()
                                                               .parent_path()
                                                               .parent_path()
                                                               .parent_path();
    const std::filesystem::path corpus = root / "fuzz/corpus/http_request_head";
    ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
    {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string input((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        if (input.empty())
        {
            continue;
        }
        ++files;
        const std::size_t chunk =
            static_cast<std::size_t>(static_cast<std::uint8_t>(input[0]) % 16) + 1;
        const ParsedHead whole = ParseHead(input.substr(1));
        const ParsedHead pieces = ParseHead(input.substr(1), chunk);
        EXPECT_EQ(whole.result, pieces.result);
        EXPECT_EQ(whole.consumed, pieces.consumed);
        ExpectSameHead(whole.head, pieces.head);
    }
    EXPECT_GT(files, 0u);
}

}  // namespace
