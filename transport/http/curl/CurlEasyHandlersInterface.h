#pragma once

#include <curl/curl.h>

#include <cstddef>

namespace boost
{
namespace asio
{
class const_buffer;
class mutable_buffer;
}  // namespace asio
}  // namespace boost

namespace klasiolib
{

// What one libcurl transfer reports to the request it belongs to. Every call
// runs on the strand of the transfer's multi handle.
class CurlEasyHandlersInterface
{
public:
    virtual ~CurlEasyHandlersInterface() = default;

    // The transfer has ended with libcurl's result code.
    virtual void CurlFinished(CURLcode result) = 0;
    // One chunk of response body; it is always taken whole.
    virtual void CurlWriteCallback(boost::asio::const_buffer data) = 0;
    // One raw header line with its line end; answers the bytes taken (a count
    // other than the line's length makes libcurl abort the transfer).
    virtual std::size_t CurlHeaderCallback(boost::asio::const_buffer line) = 0;
    // Fills the buffer with request body: the bytes written, 0 at the end,
    // CURL_READFUNC_PAUSE or CURL_READFUNC_ABORT.
    virtual std::size_t CurlReadCallback(boost::asio::mutable_buffer buffer) = 0;
    // Sets the request body back to its first byte; false when it cannot.
    virtual bool CurlRewindCallback() = 0;
};

}  // namespace klasiolib
