#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace klplatform
{

// The type names of the headless pasteboard (media-type style, our own).
namespace PasteboardType
{
constexpr const char* kUtf8Text = "text/plain;charset=utf-8";
constexpr const char* kUtf16Text = "text/plain;charset=utf-16le";
constexpr const char* kHtml = "text/html";
constexpr const char* kRtf = "text/rtf";
constexpr const char* kPng = "image/png";
// File URLs, one per line; not text.
constexpr const char* kFileUrl = "text/uri-list";
constexpr const char* kPrivate = "com.kolmarinth.KLClipboard";
}  // namespace PasteboardType

// The kinds a type may conform to.
enum class PasteboardKind
{
    Text,       // any text (plain, HTML, rich text)
    PlainText,  // plain text in any encoding
    Utf16PlainText,
    Html,
    Rtf,
    Image,
    Png,
    FileUrl,
    Composite,  // no type of this pasteboard is composite content
};

// Whether `type` conforms to `kind` (an unknown type conforms to nothing).
bool PasteboardTypeConformsTo(const std::string& type, PasteboardKind kind);
// The type that stands for a kind where one is needed by name (the UTF-16
// text type for plain text, PNG for images); empty for Text and Composite.
std::string PasteboardTypeOf(PasteboardKind kind);

using PasteboardBytes = std::vector<std::uint8_t>;

// Keeps the promise of a type on an item: asked when someone reads the
// type's data (a paste), on the reading thread, outside the pasteboard's
// lock. nullopt: the promise gives nothing.
class PasteboardItemProvider
{
public:
    virtual ~PasteboardItemProvider() = default;
    virtual std::optional<PasteboardBytes> ProvideData(const std::string& type) = 0;
};

// One item: its types in order, each with data or a promise.
class PasteboardItem
{
public:
    void SetData(const std::string& type, PasteboardBytes data);
    void SetPromise(const std::string& type, std::shared_ptr<PasteboardItemProvider> provider);

    struct Entry
    {
        std::string type;
        std::optional<PasteboardBytes> data;
        std::shared_ptr<PasteboardItemProvider> provider;
    };
    const std::vector<Entry>& Entries() const { return m_entries; }
    std::vector<Entry>& Entries() { return m_entries; }

private:
    Entry& EntryOf(const std::string& type);
    std::vector<Entry> m_entries;
};

// The general pasteboard of the headless layer: a change count, one item
// (or none) whose types hold data or a promise, and, for the file-URL type,
// the list of file paths. One recursive lock guards reads and writes;
// Lock() lets a caller make several steps one (a promise is still answered
// outside the pasteboard's own use of it, but inside a caller's Lock()).
// Any thread.
class Pasteboard
{
public:
    static Pasteboard& General();

    std::recursive_mutex& Lock() { return m_mutex; }

    // Empties the pasteboard and counts a change.
    void ClearContents();
    // Puts the item on the pasteboard in place of the one there (after
    // ClearContents, as a writer does).
    void WriteItem(PasteboardItem item);
    int GetChangeCount() const;

    // `observer` is called after each counted change (ClearContents), on
    // the changing thread and inside the pasteboard's lock, so it must not
    // block: posting a look is what it is for (a writer's ClearContents
    // and WriteItem under one Lock() are seen whole by that look). Nothing
    // is called once RemoveChangeObserver returned.
    using ChangeObserver = std::function<void()>;
    int AddChangeObserver(ChangeObserver observer);
    void RemoveChangeObserver(int id);

    // A copy of the item on the pasteboard (its promises unasked); nullopt
    // while there is none.
    std::optional<PasteboardItem> GetItem() const;
    std::vector<std::string> GetTypes() const;
    bool HasType(const std::string& type) const;
    // The type's data; a promise is asked once and its answer kept.
    std::optional<PasteboardBytes> GetData(const std::string& type);

    // The file paths behind the file-URL type, as the copying side gave
    // them (written with the item; empty for a promised file URL).
    std::vector<std::string> GetFilePaths() const;
    void SetFilePaths(std::vector<std::string> paths);

    // One line per type ("text/html 120 bytes", "text/uri-list promised"),
    // for the printed form.
    std::vector<std::string> Describe() const;

private:
    mutable std::recursive_mutex m_mutex;
    std::optional<PasteboardItem> m_item;
    std::vector<std::string> m_filePaths;
    int m_changeCount = 0;
    std::vector<std::pair<int, ChangeObserver>> m_observers;
    int m_nextObserverId = 0;
};

}  // namespace klplatform
