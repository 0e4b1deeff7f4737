#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace klasiolib
{

// One header field of a request head, byte for byte as received (names are
// not case-folded).
struct HttpHeaderField
{
    std::string name;
    std::string value;
};

// The head of an HTTP request: request line and header fields.
struct HttpRequestHead
{
    std::string method;
    std::string uri;
    std::int32_t versionMajor = 0;
    std::int32_t versionMinor = 0;
    std::vector<HttpHeaderField> fields;

    // Keeps the storage of the method, the URI and the field list: a
    // connection reads one head after the other into the same one.
    void Clear()
    {
        method.clear();
        uri.clear();
        versionMajor = 0;
        versionMinor = 0;
        fields.clear();
    }
};

// Reads the head of an HTTP request byte by byte, so that a head split over
// several reads is assembled as it arrives. The syntax is lenient: bare LF
// line ends, runs of blanks, leading blank lines skipped, one optional blank
// after a field's colon, continuation lines appended to the last field's
// value. A head is bounded: kMaxLineBytes a line, kMaxHeadBytes in all,
// kMaxFields fields, kMaxVersionDigits digits per version number; beyond
// that it is bad, as is anything outside the syntax. After bad the owner
// discards the connection; after complete it resets the parser before the
// next request. The head is cleared by its owner.
//
// No lock: one connection's strand uses a parser.
class HttpRequestParser
{
public:
    enum class Result
    {
        Bad,
        Complete,
        NeedMore
    };

    struct ParseOutcome
    {
        Result result;
        // Bytes taken from the front of the given range.
        std::size_t consumed;
    };

    // Enough for every request line and field a tunnel client sends, and far
    // below what a peer could make the connection hold.
    static constexpr std::size_t kMaxLineBytes = 8 * 1024;
    static constexpr std::size_t kMaxHeadBytes = 64 * 1024;
    static constexpr std::size_t kMaxFields = 100;
    // Nine decimal digits always fit a signed 32-bit version number.
    static constexpr std::size_t kMaxVersionDigits = 9;

    HttpRequestParser() = default;

    void Reset();
    Result Consume(HttpRequestHead& head, std::uint8_t byte);
    // Feeds the bytes one at a time until the head is bad or complete or the
    // bytes run out (need more). The owner passes the readable bytes of its
    // receive buffer and consumes `consumed` of them afterwards.
    ParseOutcome Parse(HttpRequestHead& head, const std::uint8_t* data, std::size_t size);

private:
    enum State : int
    {
        BeforeMethod = 0,
        Method = 1,
        BeforeUri = 2,
        Uri = 3,
        BeforeVersion = 4,
        VersionH = 5,
        VersionT1 = 6,
        VersionT2 = 7,
        VersionP = 8,
        MajorFirstDigit = 9,
        Major = 10,
        MinorFirstDigit = 11,
        Minor = 12,
        LineStart = 13,
        Continuation = 14,
        FieldName = 15,
        AfterColon = 16,
        FieldValue = 17
    };

    // In the URI, a field's name or its value: appends the run of bytes at
    // the front that Consume would only append one by one (most bytes of a
    // head), within the bounds, and answers their count.
    std::size_t AppendRun(HttpRequestHead& head, const std::uint8_t* data, std::size_t size);
    Result Step(HttpRequestHead& head, std::uint8_t byte);
    Result StepRequestLine(HttpRequestHead& head, std::uint8_t byte);
    Result StepVersion(HttpRequestHead& head, std::uint8_t byte);
    Result StepLineStart(HttpRequestHead& head, std::uint8_t byte);
    Result StepField(HttpRequestHead& head, std::uint8_t byte);
    bool AddVersionDigit(std::int32_t& number, std::uint8_t byte);

    State m_state = BeforeMethod;
    std::size_t m_lineBytes = 0;
    std::size_t m_headBytes = 0;
    std::size_t m_versionDigits = 0;
};

}  // namespace klasiolib
