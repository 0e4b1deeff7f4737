#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace klgui
{
namespace BrowserUI
{
class CHttpRequestDispatcher;
class CHttpRequestToHandlerDispatcher;
}  // namespace BrowserUI

namespace CloudStorage
{

class CloudStorageRequestHandlerFactory;

// The cloud-storage picker: the page of the cloud-storage web service with
// the routes of its internal requests ("/kolmarinth_internal" +
// "/cloudstorage" + one of the five commands), the stored authentications
// it asks for, and the two results it reports (changed authentications,
// chosen files) as signals with one text each. Always held by a shared
// pointer; the page's requests are dispatched on the main thread, so the
// slots run there.
//
// The embedded web window that shows the page is not part of this build:
// Show says so in the log and the picker never counts as open.
class CloudStorageWebView : public std::enable_shared_from_this<CloudStorageWebView>
{
public:
    using TextSlot = std::function<void(const std::wstring&)>;

    static const wchar_t* const kInternalPrefix;
    static const wchar_t* const kSectionPrefix;

    CloudStorageWebView();
    ~CloudStorageWebView();

    // Made and set up (Create) in one step.
    static std::shared_ptr<CloudStorageWebView> CreateCloudFilePickerWindow();

    // Registers the factory for the five commands and the two prefixes.
    void Create();
    // Adds the slots (each call adds) and navigates.
    void Open(const std::wstring& authentications, const std::wstring& provider,
              const TextSlot& authenticationChanged, const TextSlot& filesSelected);
    bool IsOpen() const;
    void Show();
    void Close();
    // Stores the authentications for the page and sets its address.
    void Navigate(const std::wstring& authentications, const std::wstring& provider);
    // "<address of the page>?lang=<language>[&selectedProvider=<provider>]".
    std::wstring GetPageAddress() const;

    std::shared_ptr<BrowserUI::CHttpRequestDispatcher> GetHttpRequestDispatcher() const;
    // The page is not served in-process.
    std::wstring GetRootPath() const { return std::wstring(); }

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
};

}  // namespace CloudStorage
}  // namespace klgui
