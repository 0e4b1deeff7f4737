#pragma once

#include <cstdint>
#include <string>

#include "core/identity/ParticipantIdentifier.h"
#include "datatransfer/transceiver/PackedCalendarTime.h"

// The description of one offered or received file or folder. Values are
// copied; one thread owns a record at a time.
class LegacyFileInfo
{
public:
    using PackedCalendarTime = kldatatransceiver::PackedCalendarTime;

    static constexpr std::uint8_t kAttributeDirectory = 0x10;
    // The permissions of a record made from wire fields (0777).
    static constexpr std::uint16_t kWirePermissions = 511;

    // Identifier 0, empty texts, size 0, the three times now.
    LegacyFileInfo();
    // Describes a local file or folder; `identifier` 0 takes the next value
    // of the process-wide counter. File-system errors are logged and leave
    // the fields concerned at their defaults.
    LegacyFileInfo(const std::string& localPath, std::uint32_t identifier);
    // From the fields of a received entry.
    LegacyFileInfo(std::uint32_t identifier, const std::string& name, const std::string& path,
                   std::uint64_t size, std::uint8_t attributes, const PackedCalendarTime& firstTime,
                   const PackedCalendarTime& lastWriteTime);
    // From an older entry whose name may hold a folder part: `split` counts
    // the name's characters up to and including its last backslash, -1 when
    // it has none.
    LegacyFileInfo(const std::wstring& entryName, int split, std::uint64_t size,
                   std::uint8_t attributes, const PackedCalendarTime& firstTime,
                   const PackedCalendarTime& lastWriteTime);

    std::uint32_t GetId() const { return m_identifier; }
    std::uint64_t GetSize() const { return m_size; }
    klhelper::ParticipantIdentifier GetOwner() const { return m_owner; }
    bool IsDirectory() const { return (m_attributes & kAttributeDirectory) != 0; }
    std::uint8_t GetAttributes() const { return m_attributes; }
    std::uint16_t GetPermissions() const { return m_permissions; }
    const PackedCalendarTime& GetFirstTime() const { return m_firstTime; }
    const PackedCalendarTime& GetSecondTime() const { return m_secondTime; }
    const PackedCalendarTime& GetLastWriteTime() const { return m_lastWriteTime; }
    std::uint16_t GetConstant() const { return m_constant; }
    const std::wstring& GetOwnerName() const { return m_ownerName; }

    // The last path component of the stored name.
    std::wstring GetName() const;
    // The stored name (what travels).
    std::wstring GetStoredName() const;
    std::wstring GetPath() const;
    // Path, separator and name; the path alone without a name; empty
    // without a path.
    std::wstring GetFullPath() const;

    void SetPath(const std::wstring& path);
    void ClearPath() { m_path.clear(); }
    void SetOwnerName(const std::wstring& ownerName) { m_ownerName = ownerName; }
    void SetOwner(const klhelper::ParticipantIdentifier& owner) { m_owner = owner; }
    void SetSize(std::uint64_t size) { m_size = size; }

private:
    void DescribeLocalFile(const std::string& localPath);

    std::uint32_t m_identifier = 0;
    std::string m_path;
    std::string m_name;
    std::uint64_t m_size = 0;
    klhelper::ParticipantIdentifier m_owner;
    std::wstring m_ownerName;
    std::uint8_t m_attributes = 0;
    std::uint16_t m_permissions = 0;
    PackedCalendarTime m_firstTime;
    PackedCalendarTime m_secondTime;
    PackedCalendarTime m_lastWriteTime;
    std::uint16_t m_constant = 1;
};
