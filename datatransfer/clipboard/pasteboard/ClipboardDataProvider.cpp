#include "datatransfer/clipboard/pasteboard/ClipboardDataProvider.h"

#include <map>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "datatransfer/clipboard/downloads/PasteboardProviders.h"
#include "platform/application/pasteboard/Pasteboard.h"

namespace kldatatransceiver
{

namespace
{
using klplatform::PasteboardKind;

// The pasteboard types a received content offers: each type with its data,
// or with nothing for a promise, in the order first seen; and the types of
// its file URLs.
struct OfferedTypes
{
    std::vector<std::pair<std::string, std::optional<klplatform::PasteboardBytes>>> entries;
    std::vector<std::string> fileTypes;

    void Enter(const std::string& type, std::optional<klplatform::PasteboardBytes> data)
    {
        for (auto& entry : entries)
        {
            if (entry.first == type)
            {
                entry.second = std::move(data);
                return;
            }
        }
        entries.emplace_back(type, std::move(data));
    }
};

OfferedTypes TypesOfContent(const ClipboardContent& content)
{
    const std::string privateType = klhelper::WStringToUtf8(ClipboardFormat::kPrivateType);
    OfferedTypes offered;
    for (const auto& row : content.GetRows())
    {
        const std::string type =
            klhelper::WStringToUtf8(PasteboardNativeFormat(row->GetFormatName()));
        if (klplatform::PasteboardTypeConformsTo(type, PasteboardKind::Text) ||
            klplatform::PasteboardTypeConformsTo(type, PasteboardKind::Image) ||
            klplatform::PasteboardTypeConformsTo(type, PasteboardKind::Composite))
        {
            offered.Enter(type, std::nullopt);
        }
        if (IsPrivateClipboardFormat(klhelper::Utf8ToWString(type)))
        {
            const auto& bytes = row->GetIncludedData();
            offered.Enter(privateType,
                          klplatform::PasteboardBytes(bytes.Data(), bytes.Data() + bytes.Length()));
        }
        if (klplatform::PasteboardTypeConformsTo(type, PasteboardKind::FileUrl))
        {
            offered.fileTypes.push_back(type);
        }
    }
    return offered;
}

std::wstring TypeNamesForLog(const OfferedTypes& offered)
{
    std::wstring names;
    for (const auto& entry : offered.entries)
    {
        names += (names.empty() ? L"" : L", ") + klhelper::Utf8ToWString(entry.first);
    }
    for (const auto& type : offered.fileTypes)
    {
        names += (names.empty() ? L"" : L", ") + klhelper::Utf8ToWString(type);
    }
    return names;
}
}  // namespace

ClipboardDataProvider::ClipboardDataProvider(ClipboardSnapshotID, bool,
                                             klplatform::Pasteboard& pasteboard)
    : m_pasteboard(pasteboard)
{
}

void ClipboardDataProvider::ProvideClipboardData(const std::weak_ptr<ClipboardReceiver>& receiver,
                                                 const std::shared_ptr<ClipboardContent>& content)
{
    if (!content)
    {
        return;
    }
    OfferedTypes offered = TypesOfContent(*content);
    klplatform::PasteboardItem item;
    if (!offered.entries.empty())
    {
        const auto provider = std::make_shared<PasteboardDataProvider>(receiver, content);
        for (auto& entry : offered.entries)
        {
            if (entry.second)
            {
                item.SetData(entry.first, std::move(*entry.second));
            }
            else
            {
                item.SetPromise(entry.first, provider);
            }
        }
    }
    if (!offered.fileTypes.empty())
    {
        const auto provider =
            std::make_shared<PasteboardFileProvider>(receiver, content, m_pasteboard);
        for (const auto& type : offered.fileTypes)
        {
            item.SetPromise(type, provider);
        }
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_pasteboard.Lock());
        m_pasteboard.ClearContents();
        m_pasteboard.WriteItem(std::move(item));
    }
    // Logged once the item is there, so that a paste after the line finds it.
    klhelper::Log(klhelper::LogFormat(L"Pasteboard: Providing data for the following types: %1%") %
                      TypeNamesForLog(offered),
                  klhelper::LogLevelInfo);
}

}  // namespace kldatatransceiver
