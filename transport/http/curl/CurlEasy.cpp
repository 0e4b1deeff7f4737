#include "transport/http/curl/CurlEasy.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <boost/asio/buffer.hpp>

#include "core/io/TcpSocketHolder.h"
#include "core/logging/Logging.h"
#include "core/system/PlatformUtilities.h"
#include "core/text/TextConversion.h"
#include "transport/http/curl/CurlEasyHandlersInterface.h"
#include "transport/http/curl/CurlMultiShared.h"

namespace klasiolib
{

using klhelper::Log;
using klhelper::LogFormat;
using klhelper::LogLevelError;
using klhelper::LogLevelVerbose;

namespace
{

// libcurl moves a request's body to the socket through a buffer, one pass of
// its transfer loop per fill: a tunnel's POST carries up to megabytes, and a
// pass per 64 KiB (libcurl's default) costs more than the copy itself. A
// larger body gets a buffer of its size, up to libcurl's largest.
constexpr std::size_t kDefaultUploadBufferBytes = 64 * 1024;
constexpr std::size_t kMaxUploadBufferBytes = 2 * 1024 * 1024;

// Sets options one after the other and remembers the first that libcurl
// refuses; later ones are then not set.
class OptionWriter
{
public:
    explicit OptionWriter(CURL* handle) : m_handle(handle) {}

    template <typename Value>
    OptionWriter& Set(CURLoption option, const char* name, Value value)
    {
        if (m_failedName == nullptr)
        {
            m_result = curl_easy_setopt(m_handle, option, value);
            if (m_result != CURLE_OK)
            {
                m_failedName = name;
            }
        }
        return *this;
    }

    // Logs the refused option; false when there was one.
    bool Succeeded() const
    {
        if (m_failedName == nullptr)
        {
            return true;
        }
        if (HttpLogEnabled(LogLevelError))
        {
            Log(LogFormat(L"CurlEasy::Setup(): curl_easy_setopt(%1%) failed: %2%") % m_failedName %
                    curl_easy_strerror(m_result),
                LogLevelError);
        }
        return false;
    }

private:
    CURL* const m_handle;
    const char* m_failedName = nullptr;
    CURLcode m_result = CURLE_OK;
};

bool StartsWithNoCase(const std::string& text, std::size_t position, const char* prefix)
{
    for (std::size_t i = 0; prefix[i] != '\0'; ++i)
    {
        if (position + i >= text.size())
        {
            return false;
        }
        char character = text[position + i];
        if (character >= 'A' && character <= 'Z')
        {
            character = static_cast<char>(character - 'A' + 'a');
        }
        if (character != prefix[i])
        {
            return false;
        }
    }
    return true;
}

// Sent header lines that carry credentials keep their name only, so that a
// verbose log never holds a password or token.
std::string WithoutCredentials(const std::string& headerBlock)
{
    static const char* const kCredentialHeaders[] = {"authorization:", "proxy-authorization:"};
    std::string result;
    std::size_t lineStart = 0;
    while (lineStart < headerBlock.size())
    {
        std::size_t lineEnd = headerBlock.find('\n', lineStart);
        lineEnd = lineEnd == std::string::npos ? headerBlock.size() : lineEnd + 1;
        bool hidden = false;
        for (const char* header : kCredentialHeaders)
        {
            if (StartsWithNoCase(headerBlock, lineStart, header))
            {
                result.append(headerBlock, lineStart, std::char_traits<char>::length(header));
                result.append(" (not logged)");
                if (headerBlock[lineEnd - 1] == '\n')
                {
                    result.append(headerBlock[lineEnd - 2] == '\r' ? "\r\n" : "\n");
                }
                hidden = true;
                break;
            }
        }
        if (!hidden)
        {
            result.append(headerBlock, lineStart, lineEnd - lineStart);
        }
        lineStart = lineEnd;
    }
    return result;
}

#if LIBCURL_VERSION_NUM < 0x075500
// The bits of the schemes "http" and "https" in a comma-separated list; a
// libcurl before 7.85 takes no list, and no other scheme is ever asked for.
long ProtocolBits(const std::string& list)
{
    long bits = 0;
    std::size_t start = 0;
    while (start <= list.size())
    {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string scheme = list.substr(start, comma - start);
        bits |= scheme == "http" ? CURLPROTO_HTTP : scheme == "https" ? CURLPROTO_HTTPS : 0;
        start = comma + 1;
    }
    return bits;
}
#endif

// The proxy's address and, when given, its credentials.
void SetProxyOptions(OptionWriter& options, const HttpClientParameters& clientParameters)
{
    if (clientParameters.proxy)
    {
        const klhelper::ProxyOptions& proxy = *clientParameters.proxy;
        options.Set(CURLOPT_PROXY, "CURLOPT_PROXY", klhelper::WStringToUtf8CF(proxy.host).c_str())
            .Set(CURLOPT_PROXYPORT, "CURLOPT_PROXYPORT", static_cast<long>(proxy.port));
        if (proxy.user)
        {
            options.Set(CURLOPT_PROXYUSERNAME, "CURLOPT_PROXYUSERNAME",
                        klhelper::WStringToUtf8CF(*proxy.user).c_str());
        }
        if (proxy.password)
        {
            options.Set(CURLOPT_PROXYPASSWORD, "CURLOPT_PROXYPASSWORD",
                        klhelper::WStringToUtf8CF(*proxy.password).c_str());
        }
    }
}

// The peer check and the files of the CA and of the client's certificate.
void SetTlsOptions(OptionWriter& options, const HttpClientParameters& clientParameters)
{
    options.Set(CURLOPT_SSL_VERIFYPEER, "CURLOPT_SSL_VERIFYPEER",
                clientParameters.verifyPeer ? 1L : 0L);
    if (!clientParameters.caCertificateFile.empty())
    {
        options.Set(CURLOPT_CAINFO, "CURLOPT_CAINFO", clientParameters.caCertificateFile.c_str());
    }
    if (!clientParameters.sslCertificate.empty())
    {
        options.Set(CURLOPT_SSLCERT, "CURLOPT_SSLCERT", clientParameters.sslCertificate.c_str());
    }
    if (!clientParameters.sslKey.empty())
    {
        options.Set(CURLOPT_SSLKEY, "CURLOPT_SSLKEY", clientParameters.sslKey.c_str());
    }
}

}  // namespace

CurlEasy::CurlEasy(CurlEasyHandlersInterface* handlers, std::shared_ptr<CurlMultiShared> multi)
    : m_strand(multi->GetStrand()),
      m_ownMulti(false),
      m_multi(std::move(multi)),
      m_handlers(handlers)
{
}

CurlEasy::CurlEasy(CurlEasyHandlersInterface* handlers, std::shared_ptr<klhelper::IOStrand> strand)
    : m_strand(std::move(strand)), m_ownMulti(true), m_handlers(handlers)
{
}

CurlEasy::~CurlEasy()
{
    m_handlers = nullptr;
    Cleanup();
    m_headerList.reset();
    m_multi.reset();
    m_strand.reset();
    m_easy.reset();
}

bool CurlEasy::Setup(const HttpClientParameters& clientParameters,
                     const HttpRequestParameters& requestParameters,
                     const HttpRequestDescription& description)
{
    Cleanup();
    m_errorBuffer[0] = '\0';
    if (m_ownMulti)
    {
        try
        {
            m_multi = CurlMultiShared::Create(m_strand);
        }
        catch (const std::exception& exception)
        {
            std::snprintf(m_errorBuffer, sizeof(m_errorBuffer), "%s", exception.what());
            Cleanup();
            return false;
        }
    }
    if (!m_multi || !m_multi->GetEasyHandle(*this))
    {
        Cleanup();
        return false;
    }
    // The options are set after the handle joined the multi handle: the
    // transfer cannot start before this returns, because the multi handle is
    // driven only by handlers on this same strand.
    if (!SetOptions(clientParameters, requestParameters, description))
    {
        Cleanup();
        return false;
    }
    return true;
}

bool CurlEasy::SetOptions(const HttpClientParameters& clientParameters,
                          const HttpRequestParameters& requestParameters,
                          const HttpRequestDescription& description)
{
    static const std::string userAgent = klhelper::WStringToUtf8CF(klhelper::GetUserAgentString());
    const bool isPost = description.method == HttpRequestDescription::Post;
    const bool streamed = isPost && !description.body;
    const bool connectOnly = description.method == HttpRequestDescription::Connect;
    BuildHeaderList(description);

    OptionWriter options(m_easy.get());
    options.Set(CURLOPT_ERRORBUFFER, "CURLOPT_ERRORBUFFER", m_errorBuffer)
        .Set(CURLOPT_USERAGENT, "CURLOPT_USERAGENT", userAgent.c_str());
    if (clientParameters.verbose)
    {
        options.Set(CURLOPT_VERBOSE, "CURLOPT_VERBOSE", 1L)
            .Set(CURLOPT_DEBUGFUNCTION, "CURLOPT_DEBUGFUNCTION", &CurlEasy::CurlDebugCallback);
    }
    options.Set(CURLOPT_PRIVATE, "CURLOPT_PRIVATE", static_cast<void*>(this))
        .Set(CURLOPT_URL, "CURLOPT_URL", description.url.c_str())
        .Set(CURLOPT_CONNECTTIMEOUT, "CURLOPT_CONNECTTIMEOUT",
             CurlSeconds(clientParameters.connectTimeout))
        .Set(CURLOPT_WRITEDATA, "CURLOPT_WRITEDATA", static_cast<void*>(this))
        .Set(CURLOPT_WRITEFUNCTION, "CURLOPT_WRITEFUNCTION", &CurlEasy::CurlWriteCallback)
        .Set(CURLOPT_HEADERDATA, "CURLOPT_HEADERDATA", static_cast<void*>(this))
        .Set(CURLOPT_HEADERFUNCTION, "CURLOPT_HEADERFUNCTION", &CurlEasy::CurlHeaderCallback)
#if LIBCURL_VERSION_NUM >= 0x075500
        .Set(CURLOPT_PROTOCOLS_STR, "CURLOPT_PROTOCOLS_STR", clientParameters.protocols.c_str())
        .Set(CURLOPT_REDIR_PROTOCOLS_STR, "CURLOPT_REDIR_PROTOCOLS_STR",
             clientParameters.protocols.c_str())
#else
        .Set(CURLOPT_PROTOCOLS, "CURLOPT_PROTOCOLS", ProtocolBits(clientParameters.protocols))
        .Set(CURLOPT_REDIR_PROTOCOLS, "CURLOPT_REDIR_PROTOCOLS",
             ProtocolBits(clientParameters.protocols))
#endif
        .Set(CURLOPT_FOLLOWLOCATION, "CURLOPT_FOLLOWLOCATION",
             requestParameters.maxRedirects != 0 ? 1L : 0L);
    if (requestParameters.maxRedirects != 0)
    {
        options.Set(CURLOPT_MAXREDIRS, "CURLOPT_MAXREDIRS",
                    static_cast<long>(requestParameters.maxRedirects));
    }
    options.Set(CURLOPT_TIMEOUT, "CURLOPT_TIMEOUT", CurlSeconds(requestParameters.timeout))
        .Set(CURLOPT_HTTPHEADER, "CURLOPT_HTTPHEADER", m_headerList.get());
    if (connectOnly)
    {
        options.Set(CURLOPT_CONNECT_ONLY, "CURLOPT_CONNECT_ONLY", 1L)
            .Set(CURLOPT_HTTPPROXYTUNNEL, "CURLOPT_HTTPPROXYTUNNEL", 1L);
    }
    const std::size_t bodyBytes =
        streamed ? static_cast<std::size_t>(description.streamLength)
                 : (isPost ? static_cast<std::size_t>(description.body->size) : 0);
    if (bodyBytes > kDefaultUploadBufferBytes)
    {
        options.Set(CURLOPT_UPLOAD_BUFFERSIZE, "CURLOPT_UPLOAD_BUFFERSIZE",
                    static_cast<long>(std::min(bodyBytes, kMaxUploadBufferBytes)));
    }
    if (isPost && !streamed)
    {
        options
            .Set(CURLOPT_POSTFIELDSIZE_LARGE, "CURLOPT_POSTFIELDSIZE_LARGE",
                 static_cast<curl_off_t>(description.body->size))
            .Set(CURLOPT_POSTFIELDS, "CURLOPT_POSTFIELDS", description.body->data);
    }
    if (streamed)
    {
        options.Set(CURLOPT_READDATA, "CURLOPT_READDATA", static_cast<void*>(this))
            .Set(CURLOPT_READFUNCTION, "CURLOPT_READFUNCTION", &CurlEasy::CurlReadCallback)
            .Set(CURLOPT_POST, "CURLOPT_POST", 1L)
            // Without the length libcurl would send the body chunked, beside
            // the Content-Length header that PostStream adds.
            .Set(CURLOPT_POSTFIELDSIZE_LARGE, "CURLOPT_POSTFIELDSIZE_LARGE",
                 static_cast<curl_off_t>(description.streamLength))
            .Set(CURLOPT_SEEKDATA, "CURLOPT_SEEKDATA", static_cast<void*>(this))
            .Set(CURLOPT_SEEKFUNCTION, "CURLOPT_SEEKFUNCTION", &CurlEasy::CurlSeekCallback);
    }
    options.Set(
        CURLOPT_PROXYAUTH, "CURLOPT_PROXYAUTH",
        static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NEGOTIATE | CURLAUTH_NTLM));
    SetProxyOptions(options, clientParameters);
    SetTlsOptions(options, clientParameters);
    return options.Succeeded();
}

void CurlEasy::BuildHeaderList(const HttpRequestDescription& description)
{
    auto append = [this](const std::string& line)
    {
        // A failed append leaves the list as it was.
        curl_slist* const list = curl_slist_append(m_headerList.get(), line.c_str());
        if (list != nullptr && list != m_headerList.get())
        {
            m_headerList.release();
            m_headerList.reset(list);
        }
    };
    // "Expect:" names the header without a value, which keeps libcurl from
    // sending an Expect header of its own (and waiting for 100 Continue).
    if (description.method != HttpRequestDescription::Get &&
        description.headers.EqualRange("Expect").empty())
    {
        append("Expect:");
    }
    for (const auto& header : description.headers)
    {
        append(header.first + ": " + header.second);
    }
}

void CurlEasy::Cleanup()
{
    if (m_easy)
    {
        curl_easy_setopt(m_easy.get(), CURLOPT_ERRORBUFFER, nullptr);
        if (m_multi)
        {
            m_multi->ReleaseEasyHandle(*this);
        }
    }
    if (m_ownMulti)
    {
        m_multi.reset();
    }
    m_easy.reset();
    m_headerList.reset();
}

template <typename T>
std::optional<T> CurlEasy::GetInfo(CURLINFO info, const wchar_t* message) const
{
    if (!m_easy)
    {
        return std::nullopt;
    }
    T value{};
    const CURLcode result = curl_easy_getinfo(m_easy.get(), info, &value);
    if (result != CURLE_OK)
    {
        if (HttpLogEnabled(LogLevelError))
        {
            Log(LogFormat(message) % curl_easy_strerror(result), LogLevelError);
        }
        return std::nullopt;
    }
    return value;
}

std::optional<long> CurlEasy::GetResponseCode() const
{
    return GetInfo<long>(
        CURLINFO_RESPONSE_CODE,
        L"CurlEasy::GetResponseCode() : curl_easy_getinfo(CURLINFO_RESPONSE_CODE) failed: %1%");
}

std::optional<long> CurlEasy::GetConnectCode() const
{
    return GetInfo<long>(
        CURLINFO_HTTP_CONNECTCODE,
        L"CurlEasy::GetConnectCode() : curl_easy_getinfo(CURLINFO_HTTP_CONNECTCODE) failed: %1%");
}

std::optional<std::uint64_t> CurlEasy::GetSize(CURLINFO info, const wchar_t* message) const
{
    if (!m_easy)
    {
        return std::nullopt;
    }
    curl_off_t value = -1;
    const CURLcode result = curl_easy_getinfo(m_easy.get(), info, &value);
    if (result != CURLE_OK)
    {
        if (HttpLogEnabled(LogLevelError))
        {
            Log(LogFormat(message) % curl_easy_strerror(result), LogLevelError);
        }
        return std::nullopt;
    }
    if (value < 0)
    {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(value);
}

std::optional<std::uint64_t> CurlEasy::GetDownloadSize() const
{
    return GetSize(
        CURLINFO_SIZE_DOWNLOAD_T,
        L"CurlEasy::GetDownloadSize() : curl_easy_getinfo(CURLINFO_SIZE_DOWNLOAD) failed: %1%");
}

std::optional<std::uint64_t> CurlEasy::GetUploadSize() const
{
    return GetSize(
        CURLINFO_SIZE_UPLOAD_T,
        L"CurlEasy::GetUploadSize() : curl_easy_getinfo(CURLINFO_SIZE_UPLOAD) failed: %1%");
}

void CurlEasy::ResumeRequestBody()
{
    if (!m_easy)
    {
        return;
    }
    const CURLcode result = curl_easy_pause(m_easy.get(), CURLPAUSE_CONT);
    if (result != CURLE_OK && HttpLogEnabled(LogLevelError))
    {
        Log(LogFormat(
                L"CurlEasy::ResumeRequestBody() : curl_easy_pause(CURLPAUSE_CONT) failed: %1%") %
                curl_easy_strerror(result),
            LogLevelError);
    }
    // Lets libcurl go on at once rather than at its next socket event or timer.
    if (m_multi)
    {
        m_multi->RunMultiSocketActionTimeout();
    }
}

std::unique_ptr<klhelper::TcpSocketHolder> CurlEasy::ExtractConnectSocket()
{
    if (!m_ownMulti || !m_multi || !m_easy)
    {
        return nullptr;
    }
    const std::shared_ptr<CurlMultiShared> multi = m_multi;
    std::unique_ptr<klhelper::TcpSocketHolder> socket = multi->ExtractConnectSocketFor(*this);
    m_multi.reset();
    return socket;
}

const char* CurlEasy::GetErrorBuffer()
{
    m_errorBuffer[CURL_ERROR_SIZE - 1] = '\0';
    return m_errorBuffer;
}

// --- libcurl's callbacks

int CurlEasy::CurlDebugCallback(CURL*, curl_infotype type, char* data, size_t size, void*)
{
    const wchar_t* kind = nullptr;
    switch (type)
    {
        case CURLINFO_TEXT:
            kind = L"output";
            break;
        case CURLINFO_HEADER_IN:
            kind = L"header in";
            break;
        case CURLINFO_HEADER_OUT:
            kind = L"header out";
            break;
        default:
            return 0;
    }
    if (!HttpLogEnabled(LogLevelVerbose))
    {
        return 0;
    }
    // Trailing white space goes, up to the first byte that is not white
    // space (bytes above 127 never are).
    while (size > 0 && IsClassicSpace(data[size - 1]))
    {
        --size;
    }
    std::string text(data, size);
    if (type == CURLINFO_HEADER_OUT)
    {
        text = WithoutCredentials(text);
    }
    Log(LogFormat(L"curl debug %1%: %2%") % kind % text, LogLevelVerbose);
    return 0;
}

size_t CurlEasy::CurlWriteCallback(char* data, size_t size, size_t count, void* user)
{
    CurlEasy* const self = static_cast<CurlEasy*>(user);
    if (self->m_handlers == nullptr)
    {
        return 0;
    }
    self->m_handlers->CurlWriteCallback(boost::asio::const_buffer(data, size * count));
    return size * count;
}

size_t CurlEasy::CurlHeaderCallback(char* data, size_t size, size_t count, void* user)
{
    CurlEasy* const self = static_cast<CurlEasy*>(user);
    if (self->m_handlers == nullptr)
    {
        return 0;
    }
    return self->m_handlers->CurlHeaderCallback(boost::asio::const_buffer(data, size * count));
}

size_t CurlEasy::CurlReadCallback(char* buffer, size_t size, size_t count, void* user)
{
    CurlEasy* const self = static_cast<CurlEasy*>(user);
    if (self->m_handlers == nullptr)
    {
        return CURL_READFUNC_ABORT;
    }
    return self->m_handlers->CurlReadCallback(boost::asio::mutable_buffer(buffer, size * count));
}

int CurlEasy::CurlSeekCallback(void* user, curl_off_t offset, int origin)
{
    CurlEasy* const self = static_cast<CurlEasy*>(user);
    if (self->m_handlers == nullptr)
    {
        return CURL_SEEKFUNC_FAIL;
    }
    if (offset == 0 && origin == SEEK_SET)
    {
        return self->m_handlers->CurlRewindCallback() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
    }
    if (HttpLogEnabled(LogLevelError))
    {
        Log(LogFormat(L"CurlEasy::CurlSeekCallback(): called with unexpected values! origin=%1% "
                      L"offset=%2%") %
                origin % static_cast<long long>(offset),
            LogLevelError);
    }
    return CURL_SEEKFUNC_FAIL;
}

}  // namespace klasiolib
