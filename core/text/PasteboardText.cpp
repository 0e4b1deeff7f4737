#include "core/text/PasteboardText.h"

#include <mutex>

#include "core/text/TextConversion.h"
#include "platform/application/pasteboard/FileUriList.h"
#include "platform/application/pasteboard/Pasteboard.h"

namespace klhelper
{

void CopyTextToPasteboard(klplatform::Pasteboard& pasteboard, const std::wstring& text)
{
    const std::string utf8 = WStringToUtf8(text);
    klplatform::PasteboardItem item;
    item.SetData(klplatform::PasteboardType::kUtf8Text,
                 klplatform::PasteboardBytes(utf8.begin(), utf8.end()));
    std::lock_guard<std::recursive_mutex> lock(pasteboard.Lock());
    pasteboard.ClearContents();
    pasteboard.WriteItem(std::move(item));
}

std::wstring PasteboardString(klplatform::Pasteboard& pasteboard)
{
    if (const auto utf8 = pasteboard.GetData(klplatform::PasteboardType::kUtf8Text))
    {
        return Utf8ToWString(std::string(utf8->begin(), utf8->end()));
    }
    if (const auto utf16 = pasteboard.GetData(klplatform::PasteboardType::kUtf16Text))
    {
        std::wstring text = Utf16ToWString(utf16->data(), utf16->size(), false);
        while (!text.empty() && text.back() == L'\0')
        {
            text.pop_back();
        }
        return text;
    }
    return std::wstring();
}

void CopyFilesToPasteboard(klplatform::Pasteboard& pasteboard,
                           const std::vector<std::string>& paths)
{
    const std::string urls = klplatform::FileUriListOf(paths);
    klplatform::PasteboardItem item;
    item.SetData(klplatform::PasteboardType::kFileUrl,
                 klplatform::PasteboardBytes(urls.begin(), urls.end()));
    std::lock_guard<std::recursive_mutex> lock(pasteboard.Lock());
    pasteboard.ClearContents();
    pasteboard.WriteItem(std::move(item));
    pasteboard.SetFilePaths(paths);
}

std::string FileUrlFromPath(const std::string& path)
{
    return klplatform::FileUrlFromPath(path);
}

std::optional<std::string> PathFromFileUrl(const std::string& url)
{
    return klplatform::PathFromFileUrl(url);
}

}  // namespace klhelper
