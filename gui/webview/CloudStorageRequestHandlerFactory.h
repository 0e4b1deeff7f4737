#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "gui/webview/HttpRequestHandlers.h"

namespace klgui
{

// The stored authentications as the picker page asks for them
// ("/GetAuthentications.cmd"): a Success record with the text as content.
class AuthDataResponseHandler : public JSONResponsePostRequestHandler
{
public:
    AuthDataResponseHandler(const BrowserUI::SRequestInfo& request,
                            const std::wstring& authentications);

protected:
    std::int32_t CreateJSONResponse(const BrowserUI::SRequestInfo& request,
                                    BrowserUI::JSONResponse& response) override;

private:
    const std::wstring m_authentications;
};

namespace CloudStorage
{

// The picker page's five commands, answered in-process when the page
// prepares the request (on the main thread): changed authentications and
// chosen files go to their functions unparsed, a cancel closes the window,
// a log message becomes a line of the application log.
class CloudStorageRequestHandlerFactory : public BrowserUI::IHttpRequestHandlerFactory
{
public:
    using TextFunction = std::function<void(const std::wstring&)>;

    static const wchar_t* const kGetAuthentications;
    static const wchar_t* const kAuthenticationChanged;
    static const wchar_t* const kFilesSelected;
    static const wchar_t* const kCancel;
    static const wchar_t* const kLogging;

    CloudStorageRequestHandlerFactory(const TextFunction& authenticationChanged,
                                      const TextFunction& filesSelected,
                                      const std::function<void()>& close);

    // Answers the next "/GetAuthentications.cmd".
    void SetAuthentications(const std::wstring& authentications);
    // The path compared without case; none for another path.
    std::shared_ptr<BrowserUI::IHttpRequestHandler> CreateHandler(
        const std::wstring& path, const BrowserUI::SRequestInfo& request) override;

    // The page's log message ({"level": …, "msg": …}) as a log line.
    static void LogPageMessage(const std::wstring& body);

private:
    std::wstring Authentications() const;

    const TextFunction m_authenticationChanged;
    const TextFunction m_filesSelected;
    const std::function<void()> m_close;
    mutable std::mutex m_mutex;
    std::wstring m_authentications;
};

}  // namespace CloudStorage
}  // namespace klgui
