#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace klgui
{
namespace BrowserUI
{

// A request of an embedded page as its in-process handlers see it.
struct SRequestInfo
{
    std::wstring path;
    std::wstring lastPathComponent;
    // Without the dot.
    std::wstring extension;
    // "?" and the query when the query is not empty, else empty.
    std::wstring query;
    bool isPost = false;
    // Only for POST, and only when the request has a body.
    klhelper::ByteArrayTuple body;
    // Only for POST.
    std::wstring contentType;
};

// What a handler reports before its body is read; only status 200 lets the
// body be read.
struct SResponseInfo
{
    std::int32_t status = 0;
    std::wstring mimeType;
    std::uint32_t contentLength = 0;
};

// The answer of one request, made when the request is dispatched and read
// once by the page's loading step.
class IHttpRequestHandler
{
public:
    IHttpRequestHandler() = default;
    virtual ~IHttpRequestHandler() = default;
    IHttpRequestHandler(const IHttpRequestHandler&) = delete;
    IHttpRequestHandler& operator=(const IHttpRequestHandler&) = delete;

    virtual SResponseInfo GetResponseInfo() = 0;
    // Copies at most `capacity` of the bytes not read yet; 0 at the end or
    // for a null buffer.
    virtual std::uint32_t Read(std::uint8_t* buffer, std::uint32_t capacity) = 0;
};

// A fixed byte range (not owned) with its type and status.
class CByteBufferRequestHandler : public IHttpRequestHandler
{
public:
    CByteBufferRequestHandler(const std::uint8_t* bytes, std::uint32_t length,
                              const std::wstring& mimeType, std::int32_t status);

    SResponseInfo GetResponseInfo() override;
    std::uint32_t Read(std::uint8_t* buffer, std::uint32_t capacity) override;

protected:
    void SetRange(const std::uint8_t* bytes, std::uint32_t length, const std::wstring& mimeType,
                  std::int32_t status);

private:
    const std::uint8_t* m_bytes = nullptr;
    std::uint32_t m_length = 0;
    std::wstring m_mimeType;
    std::int32_t m_status = 0;
    std::uint32_t m_position = 0;
};

// A text answer built when the loading step asks for it, sent as UTF-8.
class CDynamicStringPostRequestHandler : public CByteBufferRequestHandler
{
public:
    explicit CDynamicStringPostRequestHandler(const SRequestInfo& request);

    SResponseInfo GetResponseInfo() override;

protected:
    // Writes the answer and its type; returns the status.
    virtual std::int32_t WriteResponse(const SRequestInfo& request, std::wostringstream& stream,
                                       std::wstring& mimeType) = 0;

private:
    const SRequestInfo m_request;
    std::string m_answer;
};

// The result record of an in-process command: {"result":"Success"} with the
// content (JSON text, written as it is) when there is one.
struct JSONResponse
{
    enum Result : std::int32_t
    {
        Success = 0,
        TryLater = 1,
        Error = 2,
    };

    std::int32_t result = Success;
    std::wstring content;

    void ToJSON(std::wostream& stream) const;
};

}  // namespace BrowserUI

// Answers a JSON result record with "application/json" when the status is 200.
class JSONResponsePostRequestHandler : public BrowserUI::CDynamicStringPostRequestHandler
{
public:
    using CDynamicStringPostRequestHandler::CDynamicStringPostRequestHandler;

protected:
    std::int32_t WriteResponse(const BrowserUI::SRequestInfo& request, std::wostringstream& stream,
                               std::wstring& mimeType) override;
    virtual std::int32_t CreateJSONResponse(const BrowserUI::SRequestInfo& request,
                                            BrowserUI::JSONResponse& response) = 0;
};

namespace BrowserUI
{

class IHttpRequestHandlerFactory
{
public:
    IHttpRequestHandlerFactory() = default;
    virtual ~IHttpRequestHandlerFactory() = default;
    IHttpRequestHandlerFactory(const IHttpRequestHandlerFactory&) = delete;
    IHttpRequestHandlerFactory& operator=(const IHttpRequestHandlerFactory&) = delete;

    // None when the factory does not answer the path.
    virtual std::shared_ptr<IHttpRequestHandler> CreateHandler(const std::wstring& path,
                                                               const SRequestInfo& request) = 0;
};

// Routes a path by its first segment ("/a" of "/a/b/c", compared exactly)
// to a sub-dispatcher, which gets the rest ("/b/c"). Registration and
// dispatch may come from different threads; a sub-dispatcher is called
// after the lock is released.
class CHttpRequestDispatcher
{
public:
    CHttpRequestDispatcher() = default;
    virtual ~CHttpRequestDispatcher() = default;
    CHttpRequestDispatcher(const CHttpRequestDispatcher&) = delete;
    CHttpRequestDispatcher& operator=(const CHttpRequestDispatcher&) = delete;

    virtual std::shared_ptr<IHttpRequestHandler> Dispatch(const std::wstring& path,
                                                          const SRequestInfo& request);
    // Replaces an earlier entry of the prefix; the dispatcher itself is
    // refused (it would recurse).
    void AddSubDispatcher(const std::wstring& prefix,
                          const std::shared_ptr<CHttpRequestDispatcher>& dispatcher);

private:
    std::mutex m_mutex;
    std::map<std::wstring, std::shared_ptr<CHttpRequestDispatcher>> m_subDispatchers;
};

// A dispatcher that also answers whole paths (compared exactly) through
// factories, after its sub-dispatchers found nothing.
class CHttpRequestToHandlerDispatcher : public CHttpRequestDispatcher
{
public:
    std::shared_ptr<IHttpRequestHandler> Dispatch(const std::wstring& path,
                                                  const SRequestInfo& request) override;
    void AddHandlerFactory(const std::wstring& path,
                           const std::shared_ptr<IHttpRequestHandlerFactory>& factory);

private:
    std::mutex m_factoryMutex;
    std::map<std::wstring, std::shared_ptr<IHttpRequestHandlerFactory>> m_factories;
};

// What the page's loading step delivers for a request: the handler's status,
// type and body. Without handler: status 0, an empty type, no body.
struct InProcessResponse
{
    std::int32_t status = 0;
    std::wstring mimeType;
    std::string body;
};
// Reads a body only for status 200, in pieces of at most 4096 bytes into a
// buffer sized up front.
InProcessResponse ReadResponse(const std::shared_ptr<IHttpRequestHandler>& handler);

}  // namespace BrowserUI
}  // namespace klgui
