#include "gui/webview/CloudStorageRequestHandlerFactory.h"

#include <json/json.h>
#include <boost/algorithm/string/predicate.hpp>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "settings/json/JsonText.h"

namespace klgui
{
namespace
{
// An empty answer of the commands that only report.
class EmptyTextAnswer : public BrowserUI::CByteBufferRequestHandler
{
public:
    EmptyTextAnswer() : CByteBufferRequestHandler(nullptr, 0, L"text/plain", 200) {}
};

struct PageLogLevel
{
    const char* name;
    std::int32_t level;
};
const PageLogLevel kPageLogLevels[] = {
    {"verbose", klhelper::LogLevelVerbose},
    {"info", klhelper::LogLevelInfo},
    {"warn", klhelper::LogLevelWarning},
    {"error", klhelper::LogLevelError},
};
}  // namespace

AuthDataResponseHandler::AuthDataResponseHandler(const BrowserUI::SRequestInfo& request,
                                                 const std::wstring& authentications)
    : JSONResponsePostRequestHandler(request), m_authentications(authentications)
{
}

std::int32_t AuthDataResponseHandler::CreateJSONResponse(const BrowserUI::SRequestInfo&,
                                                         BrowserUI::JSONResponse& response)
{
    response.content = m_authentications;
    response.result = BrowserUI::JSONResponse::Success;
    return 200;
}

namespace CloudStorage
{

const wchar_t* const CloudStorageRequestHandlerFactory::kGetAuthentications =
    L"/GetAuthentications.cmd";
const wchar_t* const CloudStorageRequestHandlerFactory::kAuthenticationChanged =
    L"/AuthenticationChanged.cmd";
const wchar_t* const CloudStorageRequestHandlerFactory::kFilesSelected = L"/FilesSelected.cmd";
const wchar_t* const CloudStorageRequestHandlerFactory::kCancel = L"/Cancel.cmd";
const wchar_t* const CloudStorageRequestHandlerFactory::kLogging = L"/Logging.cmd";

CloudStorageRequestHandlerFactory::CloudStorageRequestHandlerFactory(
    const TextFunction& authenticationChanged, const TextFunction& filesSelected,
    const std::function<void()>& close)
    : m_authenticationChanged(authenticationChanged), m_filesSelected(filesSelected), m_close(close)
{
}

void CloudStorageRequestHandlerFactory::SetAuthentications(const std::wstring& authentications)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_authentications = authentications;
}

std::wstring CloudStorageRequestHandlerFactory::Authentications() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_authentications;
}

std::shared_ptr<BrowserUI::IHttpRequestHandler> CloudStorageRequestHandlerFactory::CreateHandler(
    const std::wstring& path, const BrowserUI::SRequestInfo& request)
{
    const std::wstring body = request.body.length != 0
                                  ? klhelper::Utf8ToWString(klhelper::TupleToString(request.body))
                                  : std::wstring();
    const auto is = [&path](const wchar_t* command) { return boost::iequals(path, command); };
    if (is(kAuthenticationChanged))
    {
        if (m_authenticationChanged)
        {
            m_authenticationChanged(body);
        }
    }
    else if (is(kFilesSelected))
    {
        if (m_filesSelected)
        {
            m_filesSelected(body);
        }
    }
    else if (is(kCancel))
    {
        if (m_close)
        {
            m_close();
        }
    }
    else if (is(kGetAuthentications))
    {
        return std::make_shared<AuthDataResponseHandler>(request, Authentications());
    }
    else if (is(kLogging))
    {
        LogPageMessage(body);
    }
    else
    {
        klhelper::Log(
            klhelper::LogFormat(L"CloudStorageRequestHandlerFactory: Unknown dispatch path '%1%'") %
                path,
            klhelper::LogLevelError);
        return nullptr;
    }
    return std::make_shared<EmptyTextAnswer>();
}

void CloudStorageRequestHandlerFactory::LogPageMessage(const std::wstring& body)
{
    Json::Value root;
    if (!klhelper::ReadJsonText(klhelper::WStringToUtf8(body), root))
    {
        klhelper::Log(
            klhelper::LogFormat(L"CloudStorageWebservice: Corrupted json log data. Data: %1%") %
                body,
            klhelper::LogLevelError);
        return;
    }
    if (!root.isObject() || !root.isMember("level") || !root.isMember("msg"))
    {
        klhelper::Log(
            klhelper::LogFormat(L"CloudStorageWebservice: invalid log data. Data: %1%") % body,
            klhelper::LogLevelError);
        return;
    }
    // A level or message that is not a string is read as empty text.
    const std::string level = root["level"].isString() ? root["level"].asString() : std::string();
    const std::string message = root["msg"].isString() ? root["msg"].asString() : std::string();
    for (const PageLogLevel& known : kPageLogLevels)
    {
        if (level == known.name)
        {
            klhelper::Log(klhelper::LogFormat(L"CloudStorageWebservice: %1%") % message,
                          known.level);
            return;
        }
    }
    klhelper::Log(klhelper::LogFormat(L"CloudStorageWebservice: Wrong log level. Level: %1%, "
                                      L"Msg: %2%") %
                      level % message,
                  klhelper::LogLevelError);
}

}  // namespace CloudStorage
}  // namespace klgui
