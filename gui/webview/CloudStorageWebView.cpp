#include "gui/webview/CloudStorageWebView.h"

#include <cstdlib>

#include <boost/algorithm/string/predicate.hpp>

#include "app/dispatch/MainThreadCall.h"

#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/webview/CloudStorageRequestHandlerFactory.h"
#include "gui/webview/HttpRequestHandlers.h"
#include "platform/application/webview/WebUrl.h"

namespace klgui
{
namespace CloudStorage
{
namespace
{
// The address of the picker page: the localised one, unless the
// environment names another HTTPS address (a test service).
std::wstring PickerAddress()
{
    const char* value = std::getenv("KL_CLOUDSTORAGE_PICKER_URL");
    const std::string text = value != nullptr ? value : "";
    if (!text.empty() && text.rfind("https://", 0) == 0)
    {
        return klhelper::Utf8ToWString(text);
    }
    return TranslateStringID(L"IDS_URL_CLOUDSTORAGE_WEBSERVICE");
}

// Later on the main thread (at once on it, and where there is none).
void OnMainThread(const std::function<void()>& work)
{
    if (const auto mainThread = GetMainThreadCall())
    {
        mainThread->Post(work);
    }
    else
    {
        work();
    }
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

CloudStorageWebView::~CloudStorageWebView()
{
    // The window controller goes with the picker; its window closes first.
    if (const auto controller = std::move(m_windowController))
    {
        controller->Close();
    }
}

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

    auto session = std::make_shared<KLWebViewSession>(shared_from_this(),
                                                      std::make_shared<CloudStorageURLProtocol>());
    session->SetWindowTitle(
        klhelper::WStringToUtf8(TranslateStringID(L"IDS_CLOUDSTORAGE_WEB_WINDOW_TITLE")));
    // The session holds the picker strongly; the close handler only weakly,
    // so that a closed window frees both.
    session->SetWindowWillCloseHandler(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                self->m_windowController.reset();
            }
        });
    m_windowController = std::make_shared<KLWebViewWindowController>(session);
    m_windowController->SetInstance(m_windowController);
    if (!m_pageAddress.empty())
    {
        session->SetRootURL(klhelper::WStringToUtf8(m_pageAddress));
    }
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
    return m_windowController != nullptr;
}

std::shared_ptr<KLWebViewWindowController> CloudStorageWebView::GetWindowController() const
{
    return m_windowController;
}

void CloudStorageWebView::Show()
{
    const auto self = shared_from_this();
    OnMainThread(
        [self]
        {
            if (const auto controller = self->m_windowController)
            {
                // The partners see the picker.
                controller->SetShouldWindowBeGrabbed(true);
                controller->ShowWindow();
            }
        });
}

void CloudStorageWebView::Close()
{
    const auto self = shared_from_this();
    OnMainThread(
        [self]
        {
            if (const auto controller = self->m_windowController)
            {
                controller->Close();
            }
        });
}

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
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pageAddress = address;
    }
    // The page loads when a new window is first shown.
    if (m_windowController && m_windowController->GetWebViewDataSource())
    {
        m_windowController->GetWebViewDataSource()->SetRootURL(klhelper::WStringToUtf8(address));
    }
}

std::wstring CloudStorageWebView::GetPageAddress() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pageAddress;
}

std::shared_ptr<BrowserUI::CHttpRequestDispatcher> CloudStorageWebView::GetHttpRequestDispatcher()
{
    return m_root;
}

bool CloudStorageWebView::ClaimsRequest(const std::string& url)
{
    const auto request = klplatform::WebUrl::Parse(url);
    const auto picker = klplatform::WebUrl::Parse(klhelper::WStringToUtf8(PickerAddress()));
    if (!request || !picker || request->hasUserInfo || request->scheme != "https" ||
        request->host != picker->host)
    {
        return false;
    }
    // The first path component that is not "/" decides.
    const std::size_t start = request->path.find_first_not_of('/');
    if (start == std::string::npos)
    {
        return false;
    }
    const std::size_t end = request->path.find('/', start);
    return request->path.substr(start,
                                end == std::string::npos ? std::string::npos : end - start) ==
           "kolmarinth_internal";
}

bool CloudStorageURLProtocol::CanInit(const klplatform::WebRequest& request) const
{
    return CloudStorageWebView::ClaimsRequest(request.url);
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
