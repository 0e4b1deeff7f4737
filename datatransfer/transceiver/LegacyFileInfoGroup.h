#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "datatransfer/transceiver/LegacyFileInfo.h"

namespace kldatatransceiver
{

// An ordered group of file records with its owner's name, and its wire form
// (the content of the file-list and detailed-group announcements):
//
//   header  u32 total length, u32 version (2 or 3), u32 entry count,
//           u16 owner-name length n, n bytes owner name (version 3 only)
//   entry 3 u32 id, u16 1, byte attributes, 8 first time, 8 last-write time,
//           u16 permissions, u64 size, u16 name length m, m bytes name
//   entry 2 the same without id and constant
//
// Texts are UTF-16LE with two zero bytes. Version 3 is written; both are read.
// A value type without a lock: one thread owns a group at a time.
class LegacyFileInfoGroup
{
public:
    static constexpr std::size_t kHeaderSize = 14;
    static constexpr std::size_t kEntrySize3 = 35;
    static constexpr std::size_t kEntrySize2 = 29;

    // Empty group; the owner name comes from the user settings.
    LegacyFileInfoGroup();
    // Parses a serialised group; what does not parse leaves the group empty,
    // a truncated entry ends the entries.
    LegacyFileInfoGroup(const std::uint8_t* bytes, std::size_t length);
    explicit LegacyFileInfoGroup(const klhelper::ByteArrayTuple& serialised);

    // The receiver's check of a serialised group: longer than 8 bytes, the
    // first u32 equals the length, version 2 or 3.
    static bool IsValidSerialisedGroup(const std::uint8_t* bytes, std::size_t length);
    // The owner name a new group takes from the settings.
    static std::wstring OwnerNameFromSettings();

    void Add(const LegacyFileInfo& entry);
    // Calls `callback` with each entry and the number of entries not yet
    // visited (the current one included); false at the first false answer.
    bool ForEach(
        void* context,
        const std::function<bool(void*, const LegacyFileInfo&, std::uint32_t)>& callback) const;

    std::size_t Size() const { return m_entries.size(); }
    bool IsEmpty() const { return m_entries.empty(); }
    const std::wstring& GetOwnerName() const { return m_ownerName; }
    void SetOwnerName(const std::wstring& ownerName) { m_ownerName = ownerName; }

    void GetNames(std::vector<std::wstring>& names, bool fullPaths) const;
    std::uint32_t GetFirstId() const;
    LegacyFileInfo FindById(std::uint32_t identifier) const;
    LegacyFileInfo GetAt(std::size_t index) const;
    void ClearPaths();
    bool ContainsDirectory() const;
    std::uint64_t TotalSize() const;

    std::uint32_t ResetCursor();
    // The entry under the cursor and its index, advancing the cursor; at the
    // end no entry and the cursor value.
    std::pair<std::optional<LegacyFileInfo>, std::uint32_t> Next();
    std::optional<LegacyFileInfo> Current() const;

    // Version 3 with the owner name, version 2 without.
    klhelper::ByteArrayTuple Serialize(bool withOwnerName) const;

private:
    void Parse(const std::uint8_t* bytes, std::size_t length);

    std::vector<LegacyFileInfo> m_entries;
    std::wstring m_ownerName;
    std::uint32_t m_cursor = 0;
    mutable std::optional<bool> m_containsDirectory;
};

}  // namespace kldatatransceiver
