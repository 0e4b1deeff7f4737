#include "transport/connections/tunnel/HttpTunnelWire.h"

#include "core/logging/Logging.h"
#include "core/text/Base64.h"
#include "core/text/TextConversion.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"

namespace klasiolib
{
namespace
{
// The web domain whose pages may read the tunnel through a browser plug-in.
constexpr const char* kProductWebDomain = "kolmarinth.com";
// Without a "?", only this much of a URI is its path.
constexpr std::size_t kBarePathLength = 64;

bool EndsWith(const std::string& text, const char* ending)
{
    const std::string tail(ending);
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool BeginsWith(const std::string& text, const char* beginning)
{
    return text.rfind(beginning, 0) == 0;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    std::size_t position = 0;
    while ((position = text.find(from, position)) != std::string::npos)
    {
        text.replace(position, from.size(), to);
        position += to.size();
    }
}

// Pieces between "&"; a run of "&" is one separator, so only a leading or a
// trailing separator gives an empty piece.
std::vector<std::string> SplitParameters(const std::string& query)
{
    std::vector<std::string> pieces;
    std::string current;
    bool afterSeparator = false;
    for (char c : query)
    {
        if (c == '&')
        {
            if (!afterSeparator)
            {
                pieces.push_back(current);
                current.clear();
            }
            afterSeparator = true;
            continue;
        }
        afterSeparator = false;
        current.push_back(c);
    }
    pieces.push_back(current);
    return pieces;
}

void LogUriProblem(const std::string& message, int level = klhelper::LogLevelError)
{
    klhelper::Log(klhelper::Utf8ToWString(message), level);
}

const char* StatusText(int status)
{
    switch (status)
    {
        case 200:
            return "200 OK\r\n";
        case 400:
            return "400 Bad Request\r\n";
        case 404:
            return "404 Not Found\r\n";
        default:
            return "501 Not Implemented\r\n";
    }
}

const char* ContentTypeLine(HttpContentType type)
{
    switch (type)
    {
        case HttpContentType::OctetStream:
            return "Content-Type: application/octet-stream\r\n";
        case HttpContentType::Html:
            return "Content-Type: text/html\r\n";
        case HttpContentType::Xml:
            return "Content-Type: text/xml\r\n";
        case HttpContentType::Plain:
            return "Content-Type: text/plain\r\n";
        case HttpContentType::None:
        default:
            return "";
    }
}

// One "s=", "p=" or "id=" value; false (logged) when it is not a number.
bool ReadNumberPiece(const std::string& piece, std::size_t prefix, const char* name,
                     std::uint32_t& value)
{
    const std::string text = piece.substr(prefix);
    if (ParseTunnelNumber(text, value))
    {
        return true;
    }
    LogUriProblem(std::string("CHttpConnection::ParseGetURI: ") + name + " " + text +
                  " could not be parsed");
    return false;
}
}  // namespace

bool ParseTunnelNumber(const std::string& text, std::uint32_t& value)
{
    std::size_t position = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
    {
        negative = text[0] == '-';
        position = 1;
    }
    if (position == text.size())
    {
        return false;
    }
    std::uint64_t magnitude = 0;
    for (; position < text.size(); ++position)
    {
        const char c = text[position];
        if (c < '0' || c > '9')
        {
            return false;
        }
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        if (magnitude > 0xFFFFFFFFull)
        {
            return false;
        }
    }
    const auto result = static_cast<std::uint32_t>(magnitude);
    value = negative ? static_cast<std::uint32_t>(0u - result) : result;
    return true;
}

std::string NormaliseTunnelUri(std::string uri)
{
    ReplaceAll(uri, "%3D", "=");
    ReplaceAll(uri, "%3F", "?");
    ReplaceAll(uri, "%26", "&");
    return uri;
}

std::string DecodeTunnelData(const std::string& text)
{
    std::string alphabetOnly;
    for (char c : text)
    {
        if (c == '=')
        {
            break;
        }
        if (klhelper::IsBase64Character(c))
        {
            alphabetOnly.push_back(c);
        }
    }
    return klhelper::Base64Decode(alphabetOnly);
}

HttpPathKind ClassifyTunnelPath(const std::string& path)
{
    static const struct
    {
        const char* ending;
        HttpPathKind kind;
    } kPaths[] = {{"/din.aspx", HttpPathKind::Din},
                  {"/dout.aspx", HttpPathKind::Dout},
                  {"/crossdomain.xml", HttpPathKind::CrossDomain},
                  {"/selftest", HttpPathKind::SelfTest},
                  {"/favicon.ico", HttpPathKind::Favicon},
                  {"/robots.txt", HttpPathKind::Robots}};
    for (const auto& entry : kPaths)
    {
        if (EndsWith(path, entry.ending))
        {
            return entry.kind;
        }
    }
    return HttpPathKind::None;
}

namespace
{

// The path before the "?" and the query after it; without a "?", the path
// is at most kBarePathLength bytes and the query begins one byte later.
void SplitTunnelUri(const std::string& uri, std::string& path, std::string& query)
{
    const std::size_t question = uri.find('?');
    if (question != std::string::npos)
    {
        path = uri.substr(0, question);
        query = uri.substr(question + 1);
    }
    else
    {
        path = uri.substr(0, kBarePathLength);
        if (uri.size() > kBarePathLength + 1)
        {
            query = uri.substr(kBarePathLength + 1);
        }
    }
}

// Which of the query's parameters a data request has seen.
struct TunnelQuerySeen
{
    bool session = false;
    bool packet = false;
};

// One parameter of a data request's query into the target; false (logged)
// when it makes the request malformed.
bool ReadTunnelQueryPiece(const std::string& piece, const std::string& uri, const std::string& path,
                          TunnelQuerySeen& seen, TunnelRequestTarget& target)
{
    if (BeginsWith(piece, "s="))
    {
        if (seen.session)
        {
            LogUriProblem("CHttpconnection::ParseGetURI: More than one &s= parameter: " + uri);
            return false;
        }
        if (!ReadNumberPiece(piece, 2, "SessionID", target.sessionID))
        {
            return false;
        }
        seen.session = true;
    }
    else if (BeginsWith(piece, "p="))
    {
        if (seen.packet)
        {
            LogUriProblem("CHttpConnection::ParseGetURI: More than one &p= parameter: " + uri);
            return false;
        }
        if (!ReadNumberPiece(piece, 2, "PacketID", target.packetID))
        {
            return false;
        }
        seen.packet = true;
    }
    else if (BeginsWith(piece, "id="))
    {
        if (!ReadNumberPiece(piece, 3, "QuorlixID", target.clientID))
        {
            return false;
        }
    }
    else if (BeginsWith(piece, "m=fast"))
    {
        target.fast = true;
    }
    else if (BeginsWith(piece, "data="))
    {
        if (!EndsWith(path, "dout.aspx"))
        {
            LogUriProblem("CHttpConnection::ParseGetURI: data on wrong URL: " + uri);
            return false;
        }
        target.data = DecodeTunnelData(piece.substr(5));
    }
    else if (!BeginsWith(piece, "client=") && !BeginsWith(piece, "rnd=") &&
             !BeginsWith(piece, "retry=") && !BeginsWith(piece, "vm="))
    {
        LogUriProblem("CHttpConnection::ParseGetURI: Unknown Parameter in URL: " + uri);
    }
    return true;
}

}  // namespace

bool ParseTunnelUri(const std::string& uri, TunnelRequestTarget& target)
{
    target = TunnelRequestTarget();
    std::string path;
    std::string query;
    SplitTunnelUri(uri, path, query);
    target.path = ClassifyTunnelPath(path);
    if (target.path == HttpPathKind::None)
    {
        LogUriProblem("CHttpConnection::ParseURI: Wrong filepath: " + uri, klhelper::LogLevelInfo);
        return false;
    }
    if (target.path != HttpPathKind::Din && target.path != HttpPathKind::Dout)
    {
        return true;
    }
    TunnelQuerySeen seen;
    for (const std::string& piece : SplitParameters(query))
    {
        if (!ReadTunnelQueryPiece(piece, uri, path, seen, target))
        {
            return false;
        }
    }
    if (!seen.session || !seen.packet)
    {
        LogUriProblem("CHttpConnection::ParseGetURI: sessionID or packetID missing: " + uri);
        return false;
    }
    return true;
}

std::string BuildHttpAnswerHead(const HttpAnswerHead& head)
{
    std::string text = "HTTP";
    text += head.versionMinor == 1 ? "/1.1 " : "/1.0 ";
    text += StatusText(head.status);
    text += "Pragma: no-cache\r\n";
    text += "Cache-control: no-cache, no-store\r\n";
    if (head.announcedLength != 0)
    {
        text += ContentTypeLine(head.contentType);
    }
    for (const auto& field : head.extraFields)
    {
        text += field.first + ": " + field.second + "\r\n";
    }
    if (head.close)
    {
        text += "Connection: close\r\n";
    }
    else if (head.keepAlive)
    {
        text += "Connection: Keep-alive\r\n";
    }
    text += "Content-length: " + std::to_string(head.announcedLength) + "\r\n\r\n";
    return text;
}

const std::string& SessionNotFoundBody()
{
    static const std::string kBody = "<html><body>SessionID not found</body></html>\r\n";
    return kBody;
}

const std::string& RobotsBody()
{
    static const std::string kBody = "User-agent: *\r\nDisallow: /\r\n\r\n";
    return kBody;
}

const std::string& CrossDomainPolicyBody()
{
    static const std::string kBody =
        std::string(
            "<?xml version=\"1.0\"?><cross-domain-policy>"
            "<site-control permitted-cross-domain-policies=\"all\"/>"
            "<allow-http-request-headers-from domain=\"*\" headers=\"*\" />"
            "<allow-access-from domain=\"*.") +
        kProductWebDomain + "\" /></cross-domain-policy>\r\n";
    return kBody;
}

std::string KeepAliveBeepFrame()
{
    std::vector<std::uint8_t> frame;
    klhelper::CCommand(klhelper::CMD_KEEPALIVEBEEP).WriteTo(frame);
    return std::string(frame.begin(), frame.end());
}

std::string NewSessionBody(bool fast, std::uint32_t sessionID)
{
    std::string body;
    body.push_back(static_cast<char>(tunnelwire::kSessionMagic0));
    body.push_back(static_cast<char>(tunnelwire::kSessionMagic1));
    if (fast)
    {
        body += tunnelwire::kFastMarker;
    }
    body += std::to_string(sessionID);
    return body;
}

bool ReadSessionNumber(const std::uint8_t* digits, std::uint32_t& sessionID)
{
    const std::string text(reinterpret_cast<const char*>(digits), tunnelwire::kSessionNumberDigits);
    return ParseTunnelNumber(text, sessionID);
}

bool ReadNormalSessionHeader(const std::uint8_t* data, std::size_t size, std::uint32_t& sessionID)
{
    if (size != tunnelwire::kNormalSessionHeaderSize || data[0] != tunnelwire::kSessionMagic0 ||
        data[1] != tunnelwire::kSessionMagic1)
    {
        return false;
    }
    return ReadSessionNumber(data + 2, sessionID);
}

bool HasFastSessionHeaderPrefix(const std::uint8_t* data, std::size_t size)
{
    return size >= tunnelwire::kFastSessionHeaderSize && data[0] == tunnelwire::kSessionMagic0 &&
           data[1] == tunnelwire::kSessionMagic1 &&
           std::string(reinterpret_cast<const char*>(data) + 2, 4) == tunnelwire::kFastMarker;
}

std::string BuildTunnelUrl(const std::string& host, bool upstream, std::uint32_t sessionID,
                           bool fast, std::uint32_t ownID, std::uint32_t packetID)
{
    std::string url = "http://" + host;
    url += upstream ? "/dout.aspx?s=" : "/din.aspx?s=";
    url += sessionID == 0 ? std::string(tunnelwire::kNewSessionValue) : std::to_string(sessionID);
    if (fast)
    {
        url += "&m=fast";
    }
    url += "&id=" + std::to_string(ownID);
    url += std::string("&client=") + tunnelwire::kClientName;
    url += "&p=" + std::to_string(packetID);
    return url;
}

}  // namespace klasiolib
