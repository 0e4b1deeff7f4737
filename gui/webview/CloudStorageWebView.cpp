#include "gui/webview/CloudStorageWebView.h"

#include <boost/algorithm/string/predicate.hpp>

#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/webview/CloudStorageRequestHandlerFactory.h"
#include "gui/webview/HttpRequestHandlers.h"

namespace klgui
{
namespace CloudStorage
{
namespace
{
// "https://host[:port]/path?query" → scheme, host (lower case), path.
struct UrlParts
{
    std::string scheme;
    std::string host;
    std::string path;
};

UrlParts SplitUrl(const std::string& url)
{
    UrlParts parts;
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
    {
        return parts;
    }
    parts.scheme = url.substr(0, schemeEnd);
    const std::size_t hostStart = schemeEnd + 3;
    const std::size_t pathStart = url.find_first_of("/?#", hostStart);
    std::string authority = url.substr(
        hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
    // No user information: "user@host" is not the picker's host.
    if (authority.find('@') != std::string::npos)
    {
        return UrlParts{};
    }
    const std::size_t port = authority.rfind(':');
    if (port != std::string::npos && authority.find(']') == std::string::npos)
    {
        authority.erase(port);
    }
    for (char& c : authority)
    {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    parts.host = authority;
    if (pathStart != std::string::npos && url[pathStart] == '/')
    {
        parts.path = url.substr(pathStart, url.find_first_of("?#", pathStart) - pathStart);
    }
    return parts;
}

std::wstring PickerAddress()
{
    return TranslateStringID(L"IDS_URL_CLOUDSTORAGE_WEBSERVICE");
}
}  // namespace

const wchar_t* const CloudStorageWebView::kInternalPrefix = L"/kolmarinth_internal";
const wchar_t* const CloudStorageWebView::kSectionPrefix = L"/cloudstorage";

CloudStorageWebView::CloudStorageWebView()
    : m_root(std::make_shared<BrowserUI::CHttpRequestDispatcher>()),
      m_section(std::make_shared<BrowserUI::CHttpRequestDispatcher>()),
      m_commands(std::make_shared<BrowserUI::CHttpRequestToHandlerDispatcher>())
{
}

CloudStorageWebView::~CloudStorageWebView() = default;

std::shared_ptr<CloudStorageWebView> CloudStorageWebView::CreateCloudFilePickerWindow()
{
    auto picker = std::make_shared<CloudStorageWebView>();
    picker->Create();
    return picker;
}

void CloudStorageWebView::Create()
{
    const std::weak_ptr<CloudStorageWebView> weak = weak_from_this();
    m_factory = std::make_shared<CloudStorageRequestHandlerFactory>(
        [weak](const std::wstring& text)
        {
            if (const auto self = weak.lock())
            {
                self->RaiseAuthenticationChanged(text);
            }
        },
        [weak](const std::wstring& text)
        {
            if (const auto self = weak.lock())
            {
                self->RaiseFilesSelected(text);
            }
        },
        [weak]
        {
            if (const auto self = weak.lock())
            {
                self->Close();
            }
        });
    for (const wchar_t* command :
         {CloudStorageRequestHandlerFactory::kGetAuthentications,
          CloudStorageRequestHandlerFactory::kAuthenticationChanged,
          CloudStorageRequestHandlerFactory::kFilesSelected,
          CloudStorageRequestHandlerFactory::kCancel, CloudStorageRequestHandlerFactory::kLogging})
    {
        m_commands->AddHandlerFactory(command, m_factory);
    }
    m_section->AddSubDispatcher(kSectionPrefix, m_commands);
    m_root->AddSubDispatcher(kInternalPrefix, m_section);
}

void CloudStorageWebView::Open(const std::wstring& authentications, const std::wstring& provider,
                               const TextSlot& authenticationChanged, const TextSlot& filesSelected)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_authenticationChanged.push_back(authenticationChanged);
        m_filesSelected.push_back(filesSelected);
    }
    Navigate(authentications, provider);
}

bool CloudStorageWebView::IsOpen() const
{
    return false;
}

void CloudStorageWebView::Show()
{
    klhelper::Log(
        L"CloudStorageWebView::Show: the embedded web view is not available in this build",
        klhelper::LogLevelWarning);
}

void CloudStorageWebView::Close() {}

void CloudStorageWebView::Navigate(const std::wstring& authentications,
                                   const std::wstring& provider)
{
    if (m_factory)
    {
        m_factory->SetAuthentications(authentications);
    }
    std::wstring address = PickerAddress() + L"?lang=" + TranslateStringID(L"IDS_LNG");
    if (!provider.empty())
    {
        address += L"&selectedProvider=" + provider;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pageAddress = address;
}

std::wstring CloudStorageWebView::GetPageAddress() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pageAddress;
}

std::shared_ptr<BrowserUI::CHttpRequestDispatcher> CloudStorageWebView::GetHttpRequestDispatcher()
    const
{
    return m_root;
}

bool CloudStorageWebView::ClaimsRequest(const std::string& url)
{
    const UrlParts request = SplitUrl(url);
    const UrlParts picker = SplitUrl(klhelper::WStringToUtf8(PickerAddress()));
    if (!boost::iequals(request.scheme, "https") || picker.host.empty() ||
        request.host != picker.host)
    {
        return false;
    }
    // The first path component that is not "/" decides.
    std::size_t start = request.path.find_first_not_of('/');
    if (start == std::string::npos)
    {
        return false;
    }
    const std::size_t end = request.path.find('/', start);
    return request.path.substr(start, end == std::string::npos ? std::string::npos : end - start) ==
           "kolmarinth_internal";
}

void CloudStorageWebView::RaiseAuthenticationChanged(const std::wstring& text)
{
    std::vector<TextSlot> slots;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        slots = m_authenticationChanged;
    }
    for (const auto& slot : slots)
    {
        if (slot)
        {
            slot(text);
        }
    }
}

void CloudStorageWebView::RaiseFilesSelected(const std::wstring& text)
{
    std::vector<TextSlot> slots;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        slots = m_filesSelected;
    }
    for (const auto& slot : slots)
    {
        if (slot)
        {
            slot(text);
        }
    }
}

}  // namespace CloudStorage
}  // namespace klgui
