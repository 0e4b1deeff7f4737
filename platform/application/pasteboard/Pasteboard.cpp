#include "platform/application/pasteboard/Pasteboard.h"

#include <algorithm>

namespace klplatform
{

namespace
{

struct TypeConformance
{
    const char* type;
    std::vector<PasteboardKind> kinds;
};

// Which kinds each type of this pasteboard conforms to (a type conforms to
// its own name as well).
const std::vector<TypeConformance>& ConformanceTable()
{
    using K = PasteboardKind;
    static const std::vector<TypeConformance> table = {
        {PasteboardType::kUtf8Text, {K::Text, K::PlainText}},
        {PasteboardType::kUtf16Text, {K::Text, K::PlainText, K::Utf16PlainText}},
        {PasteboardType::kHtml, {K::Text, K::Html}},
        {PasteboardType::kRtf, {K::Text, K::Rtf}},
        {PasteboardType::kPng, {K::Image, K::Png}},
        {PasteboardType::kFileUrl, {K::FileUrl}},
    };
    return table;
}

}  // namespace

bool PasteboardTypeConformsTo(const std::string& type, PasteboardKind kind)
{
    for (const auto& row : ConformanceTable())
    {
        if (type == row.type)
        {
            return std::find(row.kinds.begin(), row.kinds.end(), kind) != row.kinds.end();
        }
    }
    return false;
}

std::string PasteboardTypeOf(PasteboardKind kind)
{
    switch (kind)
    {
        case PasteboardKind::PlainText:
        case PasteboardKind::Utf16PlainText:
            return PasteboardType::kUtf16Text;
        case PasteboardKind::Html:
            return PasteboardType::kHtml;
        case PasteboardKind::Rtf:
            return PasteboardType::kRtf;
        case PasteboardKind::Image:
        case PasteboardKind::Png:
            return PasteboardType::kPng;
        case PasteboardKind::FileUrl:
            return PasteboardType::kFileUrl;
        default:
            return std::string();
    }
}

PasteboardItem::Entry& PasteboardItem::EntryOf(const std::string& type)
{
    for (auto& entry : m_entries)
    {
        if (entry.type == type)
        {
            return entry;
        }
    }
    m_entries.push_back(Entry{type, std::nullopt, nullptr});
    return m_entries.back();
}

void PasteboardItem::SetData(const std::string& type, PasteboardBytes data)
{
    Entry& entry = EntryOf(type);
    entry.data = std::move(data);
    entry.provider.reset();
}

void PasteboardItem::SetPromise(const std::string& type,
                                std::shared_ptr<PasteboardItemProvider> provider)
{
    Entry& entry = EntryOf(type);
    entry.data.reset();
    entry.provider = std::move(provider);
}

Pasteboard& Pasteboard::General()
{
    static Pasteboard pasteboard;
    return pasteboard;
}

void Pasteboard::ClearContents()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_item.reset();
    m_filePaths.clear();
    ++m_changeCount;
    for (const auto& observer : m_observers)
    {
        observer.second();
    }
}

int Pasteboard::AddChangeObserver(ChangeObserver observer)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int id = ++m_nextObserverId;
    m_observers.emplace_back(id, std::move(observer));
    return id;
}

void Pasteboard::RemoveChangeObserver(int id)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_observers.erase(std::remove_if(m_observers.begin(), m_observers.end(),
                                     [id](const auto& observer) { return observer.first == id; }),
                      m_observers.end());
}

void Pasteboard::WriteItem(PasteboardItem item)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_item = std::move(item);
}

int Pasteboard::GetChangeCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_changeCount;
}

std::optional<PasteboardItem> Pasteboard::GetItem() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_item;
}

std::vector<std::string> Pasteboard::GetTypes() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> types;
    if (m_item)
    {
        for (const auto& entry : m_item->Entries())
        {
            types.push_back(entry.type);
        }
    }
    return types;
}

bool Pasteboard::HasType(const std::string& type) const
{
    const auto types = GetTypes();
    return std::find(types.begin(), types.end(), type) != types.end();
}

std::optional<PasteboardBytes> Pasteboard::GetData(const std::string& type)
{
    std::shared_ptr<PasteboardItemProvider> provider;
    int changeCount = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!m_item)
        {
            return std::nullopt;
        }
        for (const auto& entry : m_item->Entries())
        {
            if (entry.type != type)
            {
                continue;
            }
            if (entry.data)
            {
                return entry.data;
            }
            provider = entry.provider;
            break;
        }
        changeCount = m_changeCount;
    }
    if (!provider)
    {
        return std::nullopt;
    }
    // A promise may take long (its data comes from elsewhere); it is asked
    // without the lock, and its answer is kept only when the item it
    // belongs to is still the one on the pasteboard.
    std::optional<PasteboardBytes> data = provider->ProvideData(type);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (data && m_item && m_changeCount == changeCount)
    {
        for (auto& entry : m_item->Entries())
        {
            if (entry.type == type && entry.provider == provider)
            {
                entry.data = data;
                entry.provider.reset();
            }
        }
    }
    return data;
}

std::vector<std::string> Pasteboard::GetFilePaths() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_filePaths;
}

void Pasteboard::SetFilePaths(std::vector<std::string> paths)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_filePaths = std::move(paths);
}

std::vector<std::string> Pasteboard::Describe() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> lines;
    if (m_item)
    {
        for (const auto& entry : m_item->Entries())
        {
            lines.push_back(entry.type + (entry.data
                                              ? " " + std::to_string(entry.data->size()) + " bytes"
                                              : std::string(" promised")));
        }
    }
    return lines;
}

}  // namespace klplatform
