#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gui/webview/KLWebView.h"

namespace klgui
{
namespace CloudStorage
{

class CloudStorageRequestHandlerFactory;

// The picker's requests to its own origin: claimed only for the host of the
// configured picker address over https when their path begins with
// "kolmarinth_internal"; a page of any other site never reaches the stored
// authentications.
class CloudStorageURLProtocol : public KLWebViewURLProtocol
{
public:
    bool CanInit(const klplatform::WebRequest& request) const override;
};

// What the file-share widget opens the picker through.
class ICloudFilePickerWindow
{
public:
    using TextSlot = std::function<void(const std::wstring&)>;

    virtual ~ICloudFilePickerWindow() = default;
    virtual void Open(const std::wstring& authentications, const std::wstring& provider,
                      const TextSlot& authenticationChanged, const TextSlot& filesSelected) = 0;
    virtual bool IsOpen() const = 0;
    virtual void Show() = 0;
    virtual void Close() = 0;
    virtual void Navigate(const std::wstring& authentications, const std::wstring& provider) = 0;
};

// The cloud-storage picker: the page of the cloud-storage web service with
// the routes of its internal requests ("/kolmarinth_internal" +
// "/cloudstorage" + one of the five commands), the stored authentications
// it asks for, and the two results it reports (changed authentications,
// chosen files) as signals with one text each. Always held by a shared
// pointer; the page's requests are dispatched on the main thread, so the
// slots run there. The page shows in an embedded web window, made by
// Create and gone when it closes; the last reference to the picker is
// released on the main thread.
class CloudStorageWebView : public ICloudFilePickerWindow,
                            public BrowserUI::IBrowserUIController,
                            public std::enable_shared_from_this<CloudStorageWebView>
{
public:
    static const wchar_t* const kInternalPrefix;
    static const wchar_t* const kSectionPrefix;

    CloudStorageWebView();
    ~CloudStorageWebView() override;

    // Made and set up (Create) in one step.
    static std::shared_ptr<CloudStorageWebView> CreateCloudFilePickerWindow();

    // Registers the factory for the five commands and the two prefixes and
    // makes the web window.
    void Create() override;
    // Adds the slots (each call adds) and navigates.
    void Open(const std::wstring& authentications, const std::wstring& provider,
              const TextSlot& authenticationChanged, const TextSlot& filesSelected) override;
    // While the web window exists.
    bool IsOpen() const override;
    // Shows the window (visible to partners); any thread.
    void Show() override;
    // Closes the window; any thread.
    void Close() override;
    // Stores the authentications for the page and sets its address.
    void Navigate(const std::wstring& authentications, const std::wstring& provider) override;
    // "<address of the page>?lang=<language>[&selectedProvider=<provider>]".
    std::wstring GetPageAddress() const;

    std::shared_ptr<BrowserUI::CHttpRequestDispatcher> GetHttpRequestDispatcher() override;
    // The page is not served in-process.
    std::wstring GetRootPath() const override { return std::wstring(); }
    std::shared_ptr<BrowserUI::IJavaScriptCallerReceiver> GetJavaScriptCallerReceiver() override
    {
        return nullptr;
    }
    // The picker's web window; empty when none is open.
    std::shared_ptr<KLWebViewWindowController> GetWindowController() const;

    // Whether a request of the page is answered in-process: only requests to
    // the host of the configured picker address over https whose path
    // begins with "kolmarinth_internal"; a page of any other site never
    // reaches the stored authentications.
    static bool ClaimsRequest(const std::string& url);

private:
    void RaiseAuthenticationChanged(const std::wstring& text);
    void RaiseFilesSelected(const std::wstring& text);

    const std::shared_ptr<BrowserUI::CHttpRequestDispatcher> m_root;
    const std::shared_ptr<BrowserUI::CHttpRequestDispatcher> m_section;
    const std::shared_ptr<BrowserUI::CHttpRequestToHandlerDispatcher> m_commands;
    std::shared_ptr<CloudStorageRequestHandlerFactory> m_factory;
    mutable std::mutex m_mutex;
    std::vector<TextSlot> m_authenticationChanged;
    std::vector<TextSlot> m_filesSelected;
    std::wstring m_pageAddress;
    // Main thread.
    std::shared_ptr<KLWebViewWindowController> m_windowController;
};

}  // namespace CloudStorage
}  // namespace klgui
