#include "gui/webview/HttpRequestHandlers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

namespace klgui
{
namespace BrowserUI
{
namespace
{
constexpr std::uint32_t kReadChunk = 4096;

const wchar_t* ResultName(std::int32_t result)
{
    switch (result)
    {
        case JSONResponse::Success:
            return L"Success";
        case JSONResponse::TryLater:
            return L"TryLater";
        case JSONResponse::Error:
            return L"Error";
        default:
            return nullptr;
    }
}
}  // namespace

CByteBufferRequestHandler::CByteBufferRequestHandler(const std::uint8_t* bytes,
                                                     std::uint32_t length,
                                                     const std::wstring& mimeType,
                                                     std::int32_t status)
{
    SetRange(bytes, length, mimeType, status);
}

void CByteBufferRequestHandler::SetRange(const std::uint8_t* bytes, std::uint32_t length,
                                         const std::wstring& mimeType, std::int32_t status)
{
    m_bytes = bytes;
    m_length = bytes ? length : 0;
    m_mimeType = mimeType;
    m_status = status;
    m_position = 0;
}

SResponseInfo CByteBufferRequestHandler::GetResponseInfo()
{
    return SResponseInfo{m_status, m_mimeType, m_length};
}

std::uint32_t CByteBufferRequestHandler::Read(std::uint8_t* buffer, std::uint32_t capacity)
{
    const std::uint32_t left = m_length - m_position;
    if (buffer == nullptr || left == 0)
    {
        return 0;
    }
    const std::uint32_t count = std::min(left, capacity);
    std::memcpy(buffer, m_bytes + m_position, count);
    m_position += count;
    return count;
}

CDynamicStringPostRequestHandler::CDynamicStringPostRequestHandler(const SRequestInfo& request)
    : CByteBufferRequestHandler(nullptr, 0, L"", 0), m_request(request)
{
}

SResponseInfo CDynamicStringPostRequestHandler::GetResponseInfo()
{
    std::wostringstream stream;
    std::wstring mimeType;
    const std::int32_t status = WriteResponse(m_request, stream, mimeType);
    m_answer = klhelper::WStringToUtf8(stream.str());
    SetRange(reinterpret_cast<const std::uint8_t*>(m_answer.data()),
             static_cast<std::uint32_t>(m_answer.size()), mimeType, status);
    return CByteBufferRequestHandler::GetResponseInfo();
}

void JSONResponse::ToJSON(std::wostream& stream) const
{
    stream << L"{\"result\":";
    if (const wchar_t* name = ResultName(result))
    {
        stream << L'"' << name << L'"';
    }
    else
    {
        klhelper::Log(klhelper::LogFormat(L"JSONResponse::ToJSON: ModuleConnectorOperationResult "
                                          L"%1% not known.") %
                          result,
                      klhelper::LogLevelWarning);
        stream << L"null";
    }
    if (!content.empty())
    {
        stream << L",\"content\":" << content;
    }
    stream << L'}';
}

std::shared_ptr<IHttpRequestHandler> CHttpRequestDispatcher::Dispatch(const std::wstring& path,
                                                                      const SRequestInfo& request)
{
    if (path.empty())
    {
        return nullptr;
    }
    const std::size_t end = path.find(L'/', path[0] == L'/' ? 1 : 0);
    if (end == std::wstring::npos)
    {
        return nullptr;
    }
    std::shared_ptr<CHttpRequestDispatcher> next;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_subDispatchers.find(path.substr(0, end));
        if (found == m_subDispatchers.end())
        {
            return nullptr;
        }
        next = found->second;
    }
    return next->Dispatch(path.substr(end), request);
}

void CHttpRequestDispatcher::AddSubDispatcher(
    const std::wstring& prefix, const std::shared_ptr<CHttpRequestDispatcher>& dispatcher)
{
    if (!dispatcher)
    {
        return;
    }
    if (dispatcher.get() == this)
    {
        klhelper::Log(
            L"CHttpRequestDispatcher::AddSubDispatcher: can't add a dispatcher as its "
            L"own Sub-Dispatcher, would cause recursion",
            klhelper::LogLevelError);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_subDispatchers[prefix] = dispatcher;
}

std::shared_ptr<IHttpRequestHandler> CHttpRequestToHandlerDispatcher::Dispatch(
    const std::wstring& path, const SRequestInfo& request)
{
    if (auto handler = CHttpRequestDispatcher::Dispatch(path, request))
    {
        return handler;
    }
    std::lock_guard<std::mutex> lock(m_factoryMutex);
    const auto found = m_factories.find(path);
    return found == m_factories.end() ? nullptr : found->second->CreateHandler(path, request);
}

void CHttpRequestToHandlerDispatcher::AddHandlerFactory(
    const std::wstring& path, const std::shared_ptr<IHttpRequestHandlerFactory>& factory)
{
    std::lock_guard<std::mutex> lock(m_factoryMutex);
    m_factories[path] = factory;
}

InProcessResponse ReadResponse(const std::shared_ptr<IHttpRequestHandler>& handler)
{
    InProcessResponse response;
    if (!handler)
    {
        return response;
    }
    const SResponseInfo info = handler->GetResponseInfo();
    response.status = info.status;
    response.mimeType = info.mimeType;
    if (info.status != 200)
    {
        return response;
    }
    response.body.reserve(info.contentLength);
    std::uint8_t scratch[kReadChunk];
    for (std::uint32_t read = handler->Read(scratch, kReadChunk); read != 0;
         read = handler->Read(scratch, kReadChunk))
    {
        response.body.append(reinterpret_cast<const char*>(scratch), read);
    }
    return response;
}

}  // namespace BrowserUI

std::int32_t JSONResponsePostRequestHandler::WriteResponse(const BrowserUI::SRequestInfo& request,
                                                           std::wostringstream& stream,
                                                           std::wstring& mimeType)
{
    BrowserUI::JSONResponse response;
    const std::int32_t status = CreateJSONResponse(request, response);
    if (status == 200)
    {
        response.ToJSON(stream);
        mimeType = L"application/json";
    }
    return status;
}

}  // namespace klgui
