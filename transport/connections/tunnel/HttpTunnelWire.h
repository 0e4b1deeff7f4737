#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace klasiolib
{

// The wire both ends of HTTP tunnelling speak: the stream towards the client
// travels in GET answers on "/din.aspx", the stream towards the server in
// POST bodies on "/dout.aspx"; every request names its session ("s=") and a
// packet number per direction ("p="). Only plain values and pure functions
// live here, so that both tunnel ends, the tests and the fuzz targets share
// one reading of the wire.

// The recognised request paths (matched by their ending).
enum class HttpPathKind : int
{
    None = 0,
    Din = 1,
    Dout = 2,
    CrossDomain = 3,
    SelfTest = 4,
    Favicon = 5,
    Robots = 6
};

// The content types an answer head can name.
enum class HttpContentType : int
{
    None = 0,
    OctetStream = 1,
    Html = 2,
    Xml = 3,
    Plain = 4
};

// The fast state of a session's HTTP carrier (HttpCarrier::m_FastState).
enum HttpFastState : std::int32_t
{
    HttpFastOff = 0,
    HttpFastHandshakePending = 1,
    HttpFastActive = 2,
    HttpFastHandshakeTimedOut = 3,
    HttpFastHandshakeFailed = -1
};

namespace tunnelwire
{
// The session header begins with the short-frame magic in little-endian order.
constexpr std::uint8_t kSessionMagic0 = 0x17;
constexpr std::uint8_t kSessionMagic1 = 0x24;
constexpr const char* kFastMarker = "fast";
constexpr std::size_t kSessionNumberDigits = 8;
constexpr std::size_t kNormalSessionHeaderSize = 2 + kSessionNumberDigits;
constexpr std::size_t kFastSessionHeaderSize = 2 + 4 + kSessionNumberDigits;
// The client's echo that asks for fast mode, and its give-up body.
constexpr const char* kEchoBytes = "123";
constexpr const char* kGiveUpBytes = "000";
constexpr std::size_t kHandshakeBytes = 3;
// A fast GET answer and a fast streaming POST carry this much at most.
constexpr std::uint32_t kFastAnswerLength = 500000;
// The fast session header plus the three echo bytes.
constexpr std::uint32_t kHandshakeAnswerLength = kFastSessionHeaderSize + kHandshakeBytes;
// A first answer at least this large carries "X-Measure: 1".
constexpr std::size_t kMeasureThreshold = 5120;
// A session number of 0 asks the server for a new session.
constexpr const char* kNewSessionValue = "00000000";
constexpr const char* kClientName = "QuorLix";
constexpr const char* kDinPath = "/din.aspx";
constexpr const char* kDoutPath = "/dout.aspx";
constexpr const char* kOctetStream = "application/octet-stream";
// Longest body shown in a log line.
constexpr std::size_t kMaxLoggedBody = 1024;
}  // namespace tunnelwire

// The number rule of the wire: an unsigned 32-bit decimal with an optional
// leading "+" or "-" (a "-" negates modulo 2^32). Empty text, a lone sign,
// any other character or a value above 32 bits is not a number.
bool ParseTunnelNumber(const std::string& text, std::uint32_t& value);

// Replaces every "%3D" by "=", then "%3F" by "?", then "%26" by "&"; no
// other escape is decoded.
std::string NormaliseTunnelUri(std::string uri);

// Base64 as the "data=" parameter carries it: decoding stops at the first
// "=" and skips bytes outside the alphabet.
std::string DecodeTunnelData(const std::string& text);

// What the path and the parameters of a request's (normalised) URI say.
struct TunnelRequestTarget
{
    HttpPathKind path = HttpPathKind::None;
    std::uint32_t sessionID = 0;
    std::uint32_t packetID = 0;
    std::uint32_t clientID = 0;
    bool fast = false;
    // Decoded "data=" (upstream bytes carried by a GET).
    std::string data;
};

// Reads the path and, for "/din.aspx" and "/dout.aspx", the parameters;
// logs what the wire's rules say about refused and unknown pieces. Whether
// the request is valid: a recognised path, and for the tunnel paths both
// "s=" and "p=" without a fatal piece.
bool ParseTunnelUri(const std::string& normalisedUri, TunnelRequestTarget& target);

// The text before the first "?" or, without one, the URI's first 64
// characters (the parameters then start at the 66th).
HttpPathKind ClassifyTunnelPath(const std::string& path);

// What the head of one answer says.
struct HttpAnswerHead
{
    int status = 200;
    std::int32_t versionMinor = 1;
    HttpContentType contentType = HttpContentType::None;
    std::uint32_t announcedLength = 0;
    std::vector<std::pair<std::string, std::string>> extraFields;
    bool close = false;
    // Writes "Connection: Keep-alive" (HTTP/x.0 requests that asked for it).
    bool keepAlive = false;
};

// The head byte for byte: status line, the two no-cache fields, the content
// type (only for a non-zero length), the extra fields, the Connection field
// and the length, ending with the empty line.
std::string BuildHttpAnswerHead(const HttpAnswerHead& head);

// The fixed bodies of the server.
const std::string& SessionNotFoundBody();
const std::string& RobotsBody();
const std::string& CrossDomainPolicyBody();
// The keep-alive beep as one short frame (5 bytes).
std::string KeepAliveBeepFrame();
// The answer to a request for a new session: magic, "fast" when asked, the
// number in decimal.
std::string NewSessionBody(bool fast, std::uint32_t sessionID);

// The client's reading of a session header: the normal one is exactly
// magic and eight characters of number; the fast one starts with magic and
// "fast" and has eight characters of number after it. False for anything
// else (a session number of 0 is a number).
bool ReadNormalSessionHeader(const std::uint8_t* data, std::size_t size, std::uint32_t& sessionID);
// Whether the bytes begin with magic and "fast" (at least 14 bytes).
bool HasFastSessionHeaderPrefix(const std::uint8_t* data, std::size_t size);
// The eight characters at `digits` read by the number rule.
bool ReadSessionNumber(const std::uint8_t* digits, std::uint32_t& sessionID);

// The URL of a client request: "http://", the host text, the path, the
// session value ("00000000" while 0), "&m=fast" when fast, "&id=", the own
// ID, "&client=QuorLix" and "&p=" with the packet number.
std::string BuildTunnelUrl(const std::string& host, bool upstream, std::uint32_t sessionID,
                           bool fast, std::uint32_t ownID, std::uint32_t packetID);

}  // namespace klasiolib
