#pragma once

#include <memory>
#include <string>
#include <utility>

#include "transport/http/HttpHeaders.h"
#include "transport/http/HttpRequest.h"

namespace boost
{
namespace asio
{
class const_buffer;
}
}  // namespace boost

namespace klasiolib
{

// Writes a multipart/form-data body into a buffer for PostBuffer: construct,
// AddPart for each field, add GetContentTypeHeader to the request headers,
// Finish, and post the body it returns.
//
// No lock: one thread uses a builder.
class HttpMultipartFormData
{
public:
    // A new empty body with a boundary of 16 random bytes in Base64.
    HttpMultipartFormData();
    ~HttpMultipartFormData();
    HttpMultipartFormData(const HttpMultipartFormData&) = delete;
    HttpMultipartFormData& operator=(const HttpMultipartFormData&) = delete;

    // Appends one part. The name goes unchanged between double quotes; the
    // file name gets a backslash before each double quote and backslash. A
    // name, file name, content type or extra header holding CR or LF would
    // end the part's header early and is refused: nothing is written and the
    // answer is false.
    [[nodiscard]] bool AddPart(const std::string& name, boost::asio::const_buffer data,
                               const std::string& fileName, const std::string& contentType,
                               const HttpHeaders& extraHeaders = HttpHeaders());
    [[nodiscard]] bool AddPart(const std::string& name, boost::asio::const_buffer data,
                               const HttpHeaders& extraHeaders = HttpHeaders());
    [[nodiscard]] bool AddPart(const std::string& name, const std::string& data,
                               const HttpHeaders& extraHeaders = HttpHeaders());

    // ("Content-Type", "multipart/form-data; boundary=" and the boundary).
    HttpHeaders::Entry GetContentTypeHeader() const;
    // Writes the closing delimiter and hands the body out; the builder keeps
    // none afterwards.
    std::shared_ptr<AsioStreamBuf> Finish();

private:
    void Write(const std::string& text);
    void Write(const void* data, std::size_t size);

    std::shared_ptr<AsioStreamBuf> m_body;
    std::string m_boundary;
};

}  // namespace klasiolib
