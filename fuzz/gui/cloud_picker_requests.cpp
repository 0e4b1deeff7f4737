// The picker page's internal requests: the first input byte picks the
// command path (in any letter case), the rest is the request's body. Each
// command answers with a readable status and body and never crashes on the
// body; the log command parses it as JSON.
#include <cstdint>
#include <string>

#include "core/text/TextConversion.h"
#include "fuzz/FuzzSupport.h"
#include "gui/webview/CloudStorageWebView.h"
#include "gui/webview/HttpRequestHandlers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    if (size == 0)
    {
        return 0;
    }
    static const wchar_t* const kPaths[] = {
        L"/GetAuthentications.cmd",
        L"/AuthenticationChanged.cmd",
        L"/FilesSelected.cmd",
        L"/Cancel.cmd",
        L"/Logging.cmd",
        L"/logging.CMD",
    };
    const std::wstring path = std::wstring(L"/kolmarinth_internal/cloudstorage") +
                              kPaths[data[0] % (sizeof(kPaths) / sizeof(kPaths[0]))];
    klgui::BrowserUI::SRequestInfo request;
    request.isPost = true;
    request.body = klhelper::ByteArrayTuple::Copy(data + 1, static_cast<std::uint32_t>(size - 1));

    const auto picker = klgui::CloudStorage::CloudStorageWebView::CreateCloudFilePickerWindow();
    std::wstring received;
    picker->Open(
        klhelper::Utf8ToWString(std::string(reinterpret_cast<const char*>(data + 1), size - 1)),
        L"", [&received](const std::wstring& text) { received = text; },
        [&received](const std::wstring& text) { received = text; });
    const auto answer =
        klgui::BrowserUI::ReadResponse(picker->GetHttpRequestDispatcher()->Dispatch(path, request));
    klfuzz::Require(answer.status == 200 || answer.status == 0);
    klfuzz::Require(answer.status == 0 || answer.mimeType == L"application/json" ||
                    answer.body.empty());
    // An open window keeps itself and its picker.
    picker->Close();
    return 0;
}
