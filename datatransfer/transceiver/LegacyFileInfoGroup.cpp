#include "datatransfer/transceiver/LegacyFileInfoGroup.h"

#include <cstring>

#include "core/text/TextConversion.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace kldatatransceiver
{
namespace
{
std::uint32_t ReadU32(const std::uint8_t* in)
{
    return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
           (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

std::uint16_t ReadU16(const std::uint8_t* in)
{
    return static_cast<std::uint16_t>(in[0] | (in[1] << 8));
}

std::uint64_t ReadU64(const std::uint8_t* in)
{
    return static_cast<std::uint64_t>(ReadU32(in)) |
           (static_cast<std::uint64_t>(ReadU32(in + 4)) << 32);
}

void WriteLittleEndian(std::uint8_t* out, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
    {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::wstring ReadName(const std::uint8_t* bytes, std::size_t length)
{
    return klhelper::Utf16ToWString(bytes, length, true);
}

std::wstring AfterLastBackslash(const std::wstring& name)
{
    const auto position = name.rfind(L'\\');
    return position == std::wstring::npos ? name : name.substr(position + 1);
}

std::wstring RegisteredText(klhelper::ISettings& settings, const wchar_t* key)
{
    return settings.IsPropertyRegistered(key) ? settings.GetString(key) : std::wstring();
}
}  // namespace

LegacyFileInfoGroup::LegacyFileInfoGroup() : m_ownerName(OwnerNameFromSettings()) {}

LegacyFileInfoGroup::LegacyFileInfoGroup(const std::uint8_t* bytes, std::size_t length)
{
    Parse(bytes, length);
}

LegacyFileInfoGroup::LegacyFileInfoGroup(const klhelper::ByteArrayTuple& serialised)
{
    Parse(serialised.Data(), serialised.Length());
}

std::wstring LegacyFileInfoGroup::OwnerNameFromSettings()
{
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return std::wstring();
    }
    const bool presenting = settings->IsPropertyRegistered(L"PresentationRunning") &&
                            settings->GetBool(L"PresentationRunning");
    const std::wstring meetingName = RegisteredText(*settings, L"Meeting_UserName");
    const std::wstring userName = RegisteredText(*settings, L"Username");
    if (presenting)
    {
        return meetingName.empty() ? userName : meetingName;
    }
    return userName.empty() ? meetingName : userName;
}

bool LegacyFileInfoGroup::IsValidSerialisedGroup(const std::uint8_t* bytes, std::size_t length)
{
    if (bytes == nullptr || length <= 8 || ReadU32(bytes) != length)
    {
        return false;
    }
    const std::uint32_t version = ReadU32(bytes + 4);
    return version == 2 || version == 3;
}

void LegacyFileInfoGroup::Parse(const std::uint8_t* bytes, std::size_t length)
{
    if (bytes == nullptr || length < kHeaderSize)
    {
        return;
    }
    // The stated total bounds the entries, and the buffer bounds the total.
    const std::size_t total = std::min<std::size_t>(ReadU32(bytes), length);
    const std::uint32_t version = ReadU32(bytes + 4);
    if (version != 2 && version != 3)
    {
        return;
    }
    const std::uint32_t count = ReadU32(bytes + 8);
    std::size_t offset = kHeaderSize;
    if (version == 3)
    {
        const std::uint16_t ownerLength = ReadU16(bytes + 12);
        if (kHeaderSize + ownerLength > total)
        {
            return;
        }
        m_ownerName = ReadName(bytes + kHeaderSize, ownerLength);
        offset += ownerLength;
    }
    const std::size_t fixedSize = version == 3 ? kEntrySize3 : kEntrySize2;
    for (std::uint32_t index = 0; index < count; ++index)
    {
        if (offset + fixedSize > total)
        {
            return;
        }
        const std::uint8_t* entry = bytes + offset;
        const std::uint8_t* fields = version == 3 ? entry + 6 : entry;
        const std::uint16_t nameLength = ReadU16(fields + 27);
        if (offset + fixedSize + nameLength > total)
        {
            return;
        }
        const std::uint8_t attributes = fields[0];
        const PackedCalendarTime firstTime = PackedCalendarTime::Read(fields + 1);
        const PackedCalendarTime lastWriteTime = PackedCalendarTime::Read(fields + 9);
        const std::uint64_t size = ReadU64(fields + 19);
        const std::wstring name = ReadName(entry + fixedSize, nameLength);
        if (version == 3)
        {
            m_entries.emplace_back(ReadU32(entry),
                                   klhelper::WStringToUtf8(AfterLastBackslash(name)), std::string(),
                                   size, attributes, firstTime, lastWriteTime);
        }
        else
        {
            const auto lastBackslash = name.rfind(L'\\');
            const int split =
                lastBackslash == std::wstring::npos ? -1 : static_cast<int>(lastBackslash + 1);
            m_entries.emplace_back(name, split, size, attributes, firstTime, lastWriteTime);
        }
        offset += fixedSize + nameLength;
    }
}

void LegacyFileInfoGroup::Add(const LegacyFileInfo& entry)
{
    m_entries.push_back(entry);
    m_containsDirectory.reset();
}

bool LegacyFileInfoGroup::ForEach(
    void* context,
    const std::function<bool(void*, const LegacyFileInfo&, std::uint32_t)>& callback) const
{
    auto left = static_cast<std::uint32_t>(m_entries.size());
    for (const auto& entry : m_entries)
    {
        if (!callback(context, entry, left--))
        {
            return false;
        }
    }
    return true;
}

void LegacyFileInfoGroup::GetNames(std::vector<std::wstring>& names, bool fullPaths) const
{
    for (const auto& entry : m_entries)
    {
        names.push_back(fullPaths ? entry.GetFullPath() : entry.GetStoredName());
    }
}

std::uint32_t LegacyFileInfoGroup::GetFirstId() const
{
    return m_entries.empty() ? 0 : m_entries.front().GetId();
}

LegacyFileInfo LegacyFileInfoGroup::FindById(std::uint32_t identifier) const
{
    for (const auto& entry : m_entries)
    {
        if (entry.GetId() == identifier)
        {
            return entry;
        }
    }
    return LegacyFileInfo();
}

LegacyFileInfo LegacyFileInfoGroup::GetAt(std::size_t index) const
{
    return index < m_entries.size() ? m_entries[index] : LegacyFileInfo();
}

void LegacyFileInfoGroup::ClearPaths()
{
    for (auto& entry : m_entries)
    {
        entry.ClearPath();
    }
}

bool LegacyFileInfoGroup::ContainsDirectory() const
{
    if (!m_containsDirectory)
    {
        bool found = false;
        for (const auto& entry : m_entries)
        {
            found = found || entry.IsDirectory();
        }
        m_containsDirectory = found;
    }
    return *m_containsDirectory;
}

std::uint64_t LegacyFileInfoGroup::TotalSize() const
{
    std::uint64_t total = 0;
    for (const auto& entry : m_entries)
    {
        total += entry.GetSize();
    }
    return total;
}

std::uint32_t LegacyFileInfoGroup::ResetCursor()
{
    m_cursor = 0;
    return static_cast<std::uint32_t>(m_entries.size());
}

std::pair<std::optional<LegacyFileInfo>, std::uint32_t> LegacyFileInfoGroup::Next()
{
    if (m_cursor >= m_entries.size())
    {
        return {std::nullopt, m_cursor};
    }
    const std::uint32_t index = m_cursor++;
    return {m_entries[index], index};
}

std::optional<LegacyFileInfo> LegacyFileInfoGroup::Current() const
{
    if (m_cursor >= m_entries.size())
    {
        return std::nullopt;
    }
    return m_entries[m_cursor];
}

klhelper::ByteArrayTuple LegacyFileInfoGroup::Serialize(bool withOwnerName) const
{
    const klhelper::ByteArrayTuple owner = withOwnerName
                                               ? klhelper::WStringToUtf16Tuple(m_ownerName, true)
                                               : klhelper::ByteArrayTuple();
    std::vector<klhelper::ByteArrayTuple> names;
    std::size_t total = kHeaderSize + owner.Length();
    const std::size_t fixedSize = withOwnerName ? kEntrySize3 : kEntrySize2;
    for (const auto& entry : m_entries)
    {
        names.push_back(klhelper::WStringToUtf16Tuple(entry.GetStoredName(), true));
        total += fixedSize + names.back().Length();
    }
    auto buffer = klhelper::ByteArrayTuple::Allocate(static_cast<std::uint32_t>(total));
    std::uint8_t* out = buffer.Data();
    WriteLittleEndian(out, total, 4);
    WriteLittleEndian(out + 4, withOwnerName ? 3 : 2, 4);
    WriteLittleEndian(out + 8, m_entries.size(), 4);
    WriteLittleEndian(out + 12, owner.Length(), 2);
    if (owner.Length() > 0)
    {
        std::memcpy(out + kHeaderSize, owner.Data(), owner.Length());
    }
    std::size_t offset = kHeaderSize + owner.Length();
    for (std::size_t index = 0; index < m_entries.size(); ++index)
    {
        const LegacyFileInfo& entry = m_entries[index];
        std::uint8_t* at = out + offset;
        if (withOwnerName)
        {
            WriteLittleEndian(at, entry.GetId(), 4);
            WriteLittleEndian(at + 4, entry.GetConstant(), 2);
            at += 6;
        }
        at[0] = entry.GetAttributes();
        entry.GetFirstTime().Write(at + 1);
        entry.GetLastWriteTime().Write(at + 9);
        WriteLittleEndian(at + 17, entry.GetPermissions(), 2);
        WriteLittleEndian(at + 19, entry.GetSize(), 8);
        WriteLittleEndian(at + 27, names[index].Length(), 2);
        std::memcpy(at + 29, names[index].Data(), names[index].Length());
        offset += fixedSize + names[index].Length();
    }
    return buffer;
}

}  // namespace kldatatransceiver
