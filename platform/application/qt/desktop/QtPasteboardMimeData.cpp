/*
 * Answers the desktop's requests for a format from one pasteboard item. ModelTypeOf turns the
 * requested format into a type that the item has, BytesOf gets the bytes of that type, and
 * retrieveData converts them to what Qt expects. The formats offered come from the same lookup, so
 * an offered format has an entry behind it, though its promise may still give nothing. Bytes
 * already in the item are returned at once; only a promise goes through the shared fetcher, with a
 * bounded wait.
 */
#include "platform/application/qt/desktop/QtPasteboardMimeData.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

#include "platform/application/pasteboard/FileUriList.h"
#include "platform/application/pasteboard/PromiseFetcher.h"
#include "platform/machine/DesktopLog.h"

namespace klplatform
{
namespace
{

constexpr const char* kDesktopText = "text/plain";

struct FormatOfTypes
{
    const char* desktopFormat;
    // The model's types that give it, the first one found wins.
    std::vector<const char*> modelTypes;
};

// The order of the rows is the order in which formats are offered, and the order within a row is
// the preference: an item with both UTF-8 and UTF-16 text is pasted from the UTF-8.
const std::vector<FormatOfTypes>& FormatTable()
{
    static const std::vector<FormatOfTypes> table = {
        {kDesktopText, {PasteboardType::kUtf8Text, PasteboardType::kUtf16Text}},
        {"text/html", {PasteboardType::kHtml}},
        {"image/png", {PasteboardType::kPng}},
        {"text/uri-list", {PasteboardType::kFileUrl}},
    };
    return table;
}

// An entry counts whether it holds bytes or only a promise, so listing the formats asks no promise
// for its data.
bool ItemHasType(const PasteboardItem& item, const std::string& type)
{
    for (const auto& entry : item.Entries())
    {
        if (entry.type == type)
        {
            return true;
        }
    }
    return false;
}

// Joins byte pairs with the low byte first: 0x41 0x04 becomes the unit 0x0441. An odd last byte
// has no partner and is dropped. NULs are cut from the end only; one inside the text stays.
QString TextOfUtf16(const PasteboardBytes& bytes)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    {
        text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    // The partner's text may carry its terminating NULs.
    while (!text.empty() && text.back() == u'\0')
    {
        text.pop_back();
    }
    return QString::fromStdU16String(text);
}

}  // namespace

// The pasteboard is kept by reference and must outlive this object. The change count has to be the
// one at which the item was current, as BytesOf uses it to tell whether the item is still there.
QtPasteboardMimeData::QtPasteboardMimeData(Pasteboard& pasteboard, PasteboardItem item,
                                           int changeCount, std::shared_ptr<PromiseFetcher> fetcher,
                                           std::chrono::milliseconds pasteWait)
    : m_pasteboard(pasteboard),
      m_item(std::move(item)),
      m_changeCount(changeCount),
      m_fetcher(std::move(fetcher)),
      m_pasteWait(pasteWait)
{
}

QStringList QtPasteboardMimeData::formats() const
{
    QStringList formats;
    for (const auto& row : FormatTable())
    {
        if (!ModelTypeOf(QString::fromLatin1(row.desktopFormat)).empty())
        {
            formats.append(QString::fromLatin1(row.desktopFormat));
        }
    }
    return formats;
}

bool QtPasteboardMimeData::hasFormat(const QString& mimeType) const
{
    return !ModelTypeOf(mimeType).empty();
}

std::string QtPasteboardMimeData::ModelTypeOf(const QString& mimeType) const
{
    for (const auto& row : FormatTable())
    {
        if (mimeType != QLatin1String(row.desktopFormat))
        {
            continue;
        }
        for (const char* type : row.modelTypes)
        {
            if (ItemHasType(m_item, type))
            {
                return type;
            }
        }
    }
    return std::string();
}

// Gives nullopt when the type has neither bytes nor a promise, and also when the promise yields
// nothing or is late.
std::optional<PasteboardBytes> QtPasteboardMimeData::BytesOf(const std::string& modelType) const
{
    std::shared_ptr<PasteboardItemProvider> provider;
    for (const auto& entry : m_item.Entries())
    {
        if (entry.type == modelType)
        {
            if (entry.data)
            {
                return entry.data;
            }
            // The search goes on after a promise: a later entry of the same type that holds bytes
            // still wins, and otherwise the last such entry's provider is asked.
            provider = entry.provider;
        }
    }
    if (!provider)
    {
        return std::nullopt;
    }
    // Copied to locals so that the lambda does not capture this object, which the shared fetcher
    // can outlive.
    Pasteboard& pasteboard = m_pasteboard;
    const int changeCount = m_changeCount;
    // For an item taken at change count 7, the pasteboard is asked while its count is still 7.
    // Once it is 8 the pasteboard holds something else, and its data would be the wrong answer, so
    // the item's own provider is asked.
    const auto ask = [&pasteboard, changeCount, provider, modelType]
    {
        // The pasteboard keeps the answer for the next paste, as long as
        // the item is the one there.
        return pasteboard.GetChangeCount() == changeCount ? pasteboard.GetData(modelType)
                                                          : provider->ProvideData(modelType);
    };
    // Tells a late answer from a promise that gave nothing, as the two get different warnings. In
    // the fetch below, change count 7 makes a key of "7 " and the type, so the same type in item 8
    // is a separate fetch.
    bool timedOut = false;
    // Keyed by the item too: the fetcher outlives this item's data.
    auto data = m_fetcher->Fetch(std::to_string(m_changeCount) + " " + modelType, ask, m_pasteWait,
                                 timedOut);
    if (timedOut)
    {
        WriteDesktopLog(DesktopLogLevel::Warning,
                        "QtPasteboardMimeData: a desktop application's paste of " + modelType +
                            " got nothing: the data did not come within " +
                            std::to_string(m_pasteWait.count()) +
                            " ms (a later paste takes it once it is here)");
    }
    else if (!data)
    {
        WriteDesktopLog(DesktopLogLevel::Warning, "QtPasteboardMimeData: the paste of " +
                                                      modelType +
                                                      " got nothing: its promise "
                                                      "gave no data");
    }
    return data;
}

// Text is returned as a QString, everything else as a QByteArray. An invalid QVariant stands for
// no data.
QVariant QtPasteboardMimeData::retrieveData(const QString& mimeType, QMetaType) const
{
    const std::string modelType = ModelTypeOf(mimeType);
    if (modelType.empty())
    {
        return QVariant();
    }
    const auto bytes = BytesOf(modelType);
    if (!bytes)
    {
        return QVariant();
    }
    if (modelType == PasteboardType::kUtf8Text)
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(bytes->data()),
                                 static_cast<qsizetype>(bytes->size()));
    }
    if (modelType == PasteboardType::kUtf16Text)
    {
        return TextOfUtf16(*bytes);
    }
    if (modelType == PasteboardType::kFileUrl)
    {
        // A list that does not parse is refused as a whole; no part of it is passed on.
        const auto paths = ParseFileUriList(std::string(bytes->begin(), bytes->end()));
        if (!paths)
        {
            WriteDesktopLog(DesktopLogLevel::Warning,
                            "QtPasteboardMimeData: the file list is not a list of local file "
                            "URLs; the desktop gets none");
            return QVariant();
        }
        const std::string list = FileUriListOf(*paths);
        return QByteArray(list.data(), static_cast<qsizetype>(list.size()));
    }
    // HTML and PNG reach this point and pass through byte for byte.
    return QByteArray(reinterpret_cast<const char*>(bytes->data()),
                      static_cast<qsizetype>(bytes->size()));
}

}  // namespace klplatform
