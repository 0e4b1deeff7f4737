#include "transport/http/HttpMultipartFormData.h"

#include <cstdint>

#include <boost/asio/buffer.hpp>
#include <boost/asio/streambuf.hpp>

#include "core/logging/Logging.h"
#include "core/text/Base64.h"
#include "crypto/random/KLAutoSeededRandomPool.h"

namespace klasiolib
{
namespace
{

constexpr std::size_t kBoundaryRandomBytes = 16;
const char kLineEnd[] = "\r\n";

bool HasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

std::string MakeBoundary()
{
    std::uint8_t bytes[kBoundaryRandomBytes];
    klhelper::KLAutoSeededRandomPool pool(false, 32);
    pool.GenerateBlock(bytes, sizeof(bytes));
    return klhelper::Base64Encode(bytes, sizeof(bytes));
}

std::string EscapedFileName(const std::string& fileName)
{
    std::string escaped;
    for (const char character : fileName)
    {
        if (character == '"' || character == '\\')
        {
            escaped += '\\';
        }
        escaped += character;
    }
    return escaped;
}

}  // namespace

HttpMultipartFormData::HttpMultipartFormData()
    : m_body(std::make_shared<boost::asio::streambuf>()), m_boundary(MakeBoundary())
{
}

HttpMultipartFormData::~HttpMultipartFormData() = default;

bool HttpMultipartFormData::AddPart(const std::string& name, boost::asio::const_buffer data,
                                    const std::string& fileName, const std::string& contentType,
                                    const HttpHeaders& extraHeaders)
{
    bool refused = HasLineBreak(name) || HasLineBreak(fileName) || HasLineBreak(contentType);
    for (const auto& header : extraHeaders)
    {
        refused = refused || HasLineBreak(header.first) || HasLineBreak(header.second);
    }
    if (refused || !m_body)
    {
        klhelper::Log(
            L"HttpMultipartFormData::AddPart(): part refused: a header field holds a "
            L"line break, or the body is finished",
            klhelper::LogLevelError);
        return false;
    }
    Write("--" + m_boundary + kLineEnd);
    Write("Content-Disposition: form-data; name=\"" + name + "\"");
    if (!fileName.empty())
    {
        Write("; filename=\"" + EscapedFileName(fileName) + "\"");
    }
    Write(kLineEnd);
    if (!contentType.empty())
    {
        Write("Content-Type: " + contentType + kLineEnd);
    }
    for (const auto& header : extraHeaders)
    {
        Write(header.first + ": " + header.second + kLineEnd);
    }
    Write(kLineEnd);
    Write(data.data(), data.size());
    Write(kLineEnd);
    return true;
}

bool HttpMultipartFormData::AddPart(const std::string& name, boost::asio::const_buffer data,
                                    const HttpHeaders& extraHeaders)
{
    return AddPart(name, data, std::string(), std::string(), extraHeaders);
}

bool HttpMultipartFormData::AddPart(const std::string& name, const std::string& data,
                                    const HttpHeaders& extraHeaders)
{
    return AddPart(name, boost::asio::buffer(data), extraHeaders);
}

HttpHeaders::Entry HttpMultipartFormData::GetContentTypeHeader() const
{
    return HttpHeaders::Entry("Content-Type", "multipart/form-data; boundary=" + m_boundary);
}

std::shared_ptr<boost::asio::streambuf> HttpMultipartFormData::Finish()
{
    if (m_body)
    {
        Write("--" + m_boundary + "--" + kLineEnd);
    }
    return std::move(m_body);
}

void HttpMultipartFormData::Write(const std::string& text)
{
    Write(text.data(), text.size());
}

void HttpMultipartFormData::Write(const void* data, std::size_t size)
{
    m_body->commit(
        boost::asio::buffer_copy(m_body->prepare(size), boost::asio::const_buffer(data, size)));
}

}  // namespace klasiolib
