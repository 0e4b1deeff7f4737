#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/identity/ParticipantIdentifier.h"

namespace kldatatransceiver
{

// Names one snapshot of a clipboard and the transmissions of its data.
using ClipboardSnapshotID = std::uint32_t;

// The records in which clipboard sync describes and carries a clipboard.
// Little-endian; texts are a byte length and UTF-16LE without terminator; a
// participant is a length and its 8 bytes (another length reads as the
// invalid participant). Every Deserialize checks each declared length
// against the bytes there before using it and throws klhelper::CException
// (code 0) "not enough data available to parse <record>". Values; a
// content is not changed once it is handed to another thread.

// Where a content came from.
class ClipboardInformation
{
public:
    ClipboardInformation(const klhelper::ParticipantIdentifier& participant,
                         ClipboardSnapshotID snapshotId)
        : m_participant(participant), m_snapshotId(snapshotId)
    {
    }
    const klhelper::ParticipantIdentifier& GetParticipant() const { return m_participant; }
    ClipboardSnapshotID GetSnapshotId() const { return m_snapshotId; }

    static klhelper::ByteArrayTuple Serialize(const ClipboardInformation& information);
    static ClipboardInformation Deserialize(const klhelper::ByteArrayTuple& bytes);

private:
    klhelper::ParticipantIdentifier m_participant;
    ClipboardSnapshotID m_snapshotId;
};

// One format of a clipboard: its name, its size and, where it travels
// inline, its data. The reserved values are carried, not interpreted.
class ClipboardContentRow
{
public:
    ClipboardContentRow(std::wstring formatName, std::wstring sourceFormat, std::uint64_t dataSize,
                        klhelper::ByteArrayTuple includedData, std::uint32_t rowFlag = 1,
                        std::uint32_t reserved1 = 0, std::uint32_t reserved2 = 1,
                        std::uint32_t reserved3 = 1, std::uint32_t reserved4 = 1);

    const std::wstring& GetFormatName() const { return m_formatName; }
    std::uint64_t GetDataSize() const { return m_dataSize; }
    bool HasIncludedData() const { return m_includedData.Length() != 0; }
    const klhelper::ByteArrayTuple& GetIncludedData() const { return m_includedData; }
    const std::wstring& GetSourceFormat() const { return m_sourceFormat; }
    std::uint32_t GetRowFlag() const { return m_rowFlag; }
    std::vector<std::uint32_t> GetReserved() const
    {
        return {m_reserved1, m_reserved2, m_reserved3, m_reserved4};
    }

    static klhelper::ByteArrayTuple Serialize(const ClipboardContentRow& row);
    static ClipboardContentRow Deserialize(const klhelper::ByteArrayTuple& bytes);

private:
    std::uint32_t m_rowFlag;
    std::wstring m_formatName;
    std::uint32_t m_reserved1;
    std::uint32_t m_reserved2;
    std::uint32_t m_reserved3;
    std::uint64_t m_dataSize;
    klhelper::ByteArrayTuple m_includedData;
    std::wstring m_sourceFormat;
    std::uint32_t m_reserved4;
};

// One snapshot of a clipboard: one row per format, in the order added.
class ClipboardContent
{
public:
    using Rows = std::vector<std::shared_ptr<ClipboardContentRow>>;

    ClipboardContent(ClipboardSnapshotID snapshotId, Rows rows);

    ClipboardSnapshotID GetSnapshotId() const { return m_snapshotId; }
    const klhelper::ParticipantIdentifier& GetSourceParticipant() const
    {
        return m_sourceParticipant;
    }
    void SetSourceParticipant(const klhelper::ParticipantIdentifier& participant)
    {
        m_sourceParticipant = participant;
    }
    const Rows& GetRows() const { return m_rows; }
    std::size_t GetRowCount() const { return m_rows.size(); }
    // False, adding nothing, for an empty pointer.
    bool AddRow(const std::shared_ptr<ClipboardContentRow>& row);
    void RemoveRowsOfFormat(const std::wstring& formatName);

    static klhelper::ByteArrayTuple Serialize(const ClipboardContent& content);
    static ClipboardContent Deserialize(const klhelper::ByteArrayTuple& bytes);

private:
    ClipboardSnapshotID m_snapshotId;
    klhelper::ParticipantIdentifier m_sourceParticipant;
    Rows m_rows;
};

// One copied file or folder.
class ClipboardFileDescriptor
{
public:
    static constexpr std::uint32_t kTypeFile = 1;
    static constexpr std::uint32_t kTypeFolder = 2;

    ClipboardFileDescriptor(std::uint32_t type, std::uint8_t reserved, std::uint8_t isRoot,
                            std::int64_t creationTime, std::int64_t reservedTime,
                            std::int64_t modificationTime, std::wstring relativePath,
                            std::uint32_t index, std::uint64_t size);

    std::uint32_t GetType() const { return m_type; }
    bool IsRoot() const { return m_isRoot != 0; }
    std::int64_t GetCreationTime() const { return m_creationTime; }
    std::int64_t GetModificationTime() const { return m_modificationTime; }
    const std::wstring& GetRelativePath() const { return m_relativePath; }
    std::uint32_t GetIndex() const { return m_index; }
    std::uint64_t GetSize() const { return m_size; }

    static klhelper::ByteArrayTuple Serialize(const ClipboardFileDescriptor& descriptor);
    static ClipboardFileDescriptor Deserialize(const klhelper::ByteArrayTuple& bytes);

private:
    std::uint32_t m_type;
    std::uint8_t m_reserved;
    std::uint8_t m_isRoot;
    std::int64_t m_creationTime;
    std::int64_t m_reservedTime;
    std::int64_t m_modificationTime;
    std::wstring m_relativePath;
    std::uint32_t m_index;
    std::uint64_t m_size;
};

// The copied items, depth first, a folder before its contents.
class ClipboardFileGroupDescriptor
{
public:
    using Descriptors = std::vector<std::shared_ptr<ClipboardFileDescriptor>>;

    explicit ClipboardFileGroupDescriptor(Descriptors descriptors)
        : m_descriptors(std::move(descriptors))
    {
    }
    const Descriptors& GetDescriptors() const { return m_descriptors; }

    static klhelper::ByteArrayTuple Serialize(const ClipboardFileGroupDescriptor& group);
    static ClipboardFileGroupDescriptor Deserialize(const klhelper::ByteArrayTuple& bytes);

private:
    Descriptors m_descriptors;
};

// The common format names both sides understand, and the private names.
namespace ClipboardFormat
{
extern const std::wstring kRtf;
extern const std::wstring kHtml;
extern const std::wstring kUnicodeText;
extern const std::wstring kImage;
extern const std::wstring kFileGroupDescriptor;
extern const std::wstring kFileContents;
// The private row inside a content, and the pasteboard type of its data.
extern const std::wstring kPrivateRow;
extern const std::wstring kPrivateType;
}  // namespace ClipboardFormat

// The common format of a pasteboard type, or the type itself.
std::wstring PasteboardCommonFormat(const std::wstring& type);
// The pasteboard type of a common format name, or the name itself.
std::wstring PasteboardNativeFormat(const std::wstring& name);
bool IsPasteboardCommonFormat(const std::wstring& name);
bool IsPrivateClipboardFormat(const std::wstring& name);

// A byte count in 1024 steps: "1 KB", "1023 byte", at most "PB".
std::wstring FormatFileSize(const std::uint64_t& size);

}  // namespace kldatatransceiver
