#include "datatransfer/clipboard/ClipboardRecords.h"

#include <algorithm>
#include <string>

#include "core/errors/CException.h"
#include "core/text/TextConversion.h"

namespace kldatatransceiver
{

namespace
{

// Builds a record's bytes in wire order.
class RecordWriter
{
public:
    void U8(std::uint8_t value) { m_bytes.push_back(static_cast<char>(value)); }
    void U32(std::uint32_t value) { Put(value, 4); }
    void U64(std::uint64_t value) { Put(value, 8); }
    void Text(const std::wstring& text)
    {
        std::string utf16;
        klhelper::AppendUtf16(text, utf16);
        U32(static_cast<std::uint32_t>(utf16.size()));
        m_bytes += utf16;
    }
    void Bytes(const klhelper::ByteArrayTuple& bytes)
    {
        U32(bytes.Length());
        if (bytes.Length() > 0)
        {
            m_bytes.append(reinterpret_cast<const char*>(bytes.Data()), bytes.Length());
        }
    }
    void Participant(const klhelper::ParticipantIdentifier& participant)
    {
        Put(static_cast<std::uint64_t>(participant.ToInt64()), 8);
    }
    klhelper::ByteArrayTuple Finish() const
    {
        return klhelper::ByteArrayTuple::Copy(m_bytes.data(),
                                              static_cast<std::uint32_t>(m_bytes.size()));
    }

private:
    void Put(std::uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
        {
            m_bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    }
    std::string m_bytes;
};

// Reads a record whose every declared length is checked against the bytes
// there first; a shortfall throws the record's message.
class RecordReader
{
public:
    RecordReader(const klhelper::ByteArrayTuple& bytes, const char* record)
        : m_data(bytes.Data()), m_length(bytes.Data() ? bytes.Length() : 0), m_record(record)
    {
    }
    // The bytes the record needs beyond those read so far are there.
    void Need(std::uint64_t count) const
    {
        if (count > m_length - m_offset)
        {
            Fail();
        }
    }
    [[noreturn]] void Fail() const
    {
        throw klhelper::CException(0,
                                   std::string("not enough data available to parse ") + m_record);
    }
    std::uint64_t Get(int width)
    {
        Need(static_cast<std::uint64_t>(width));
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i)
        {
            value |= static_cast<std::uint64_t>(m_data[m_offset + i]) << (8 * i);
        }
        m_offset += static_cast<std::uint32_t>(width);
        return value;
    }
    std::uint8_t U8() { return static_cast<std::uint8_t>(Get(1)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Get(4)); }
    std::uint64_t U64() { return Get(8); }
    klhelper::ByteArrayTuple Take(std::uint32_t count)
    {
        Need(count);
        const auto bytes = klhelper::ByteArrayTuple::Copy(m_data + m_offset, count);
        m_offset += count;
        return bytes;
    }
    std::wstring Text(std::uint32_t count)
    {
        Need(count);
        std::wstring text = klhelper::Utf16ToWString(m_data + m_offset, count, false);
        m_offset += count;
        return text;
    }
    // A participant of `count` bytes: only 8 give an identifier.
    klhelper::ParticipantIdentifier Participant(std::uint32_t count)
    {
        if (count != 8)
        {
            Need(count);
            m_offset += count;
            return klhelper::ParticipantIdentifier();
        }
        return klhelper::ParticipantIdentifier(static_cast<std::int64_t>(U64()));
    }
    std::uint32_t Offset() const { return m_offset; }

private:
    const std::uint8_t* m_data;
    std::uint32_t m_length;
    std::uint32_t m_offset = 0;
    const char* m_record;
};

// A list of nested records: a count, then each as its length and bytes.
// All lengths are checked (count and sum) before any element is parsed.
template <typename Element>
std::vector<std::shared_ptr<Element>> ReadNestedList(RecordReader& reader)
{
    const std::uint32_t count = reader.U32();
    reader.Need(4ULL * count);
    std::vector<klhelper::ByteArrayTuple> parts;
    parts.reserve(std::min<std::uint32_t>(count, 4096));
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const std::uint32_t length = reader.U32();
        // The length fields still to come, and this element's bytes.
        reader.Need(4ULL * (count - i - 1) + length);
        parts.push_back(reader.Take(length));
    }
    std::vector<std::shared_ptr<Element>> elements;
    for (const auto& part : parts)
    {
        if (part.Length() > 0)
        {
            elements.push_back(std::make_shared<Element>(Element::Deserialize(part)));
        }
    }
    return elements;
}

template <typename Element>
void WriteNestedList(RecordWriter& writer, const std::vector<std::shared_ptr<Element>>& elements)
{
    std::uint32_t count = 0;
    for (const auto& element : elements)
    {
        count += element ? 1 : 0;
    }
    writer.U32(count);
    for (const auto& element : elements)
    {
        if (element)
        {
            writer.Bytes(Element::Serialize(*element));
        }
    }
}

}  // namespace

klhelper::ByteArrayTuple ClipboardInformation::Serialize(const ClipboardInformation& information)
{
    RecordWriter writer;
    writer.U8(8);
    writer.Participant(information.m_participant);
    writer.U32(information.m_snapshotId);
    return writer.Finish();
}

ClipboardInformation ClipboardInformation::Deserialize(const klhelper::ByteArrayTuple& bytes)
{
    RecordReader reader(bytes, "ClipboardInformation");
    reader.Need(5);
    const std::uint8_t length = reader.U8();
    reader.Need(4ULL + length);
    const auto participant = reader.Participant(length);
    const std::uint32_t snapshotId = reader.U32();
    return ClipboardInformation(participant, snapshotId);
}

ClipboardContentRow::ClipboardContentRow(std::wstring formatName, std::wstring sourceFormat,
                                         std::uint64_t dataSize,
                                         klhelper::ByteArrayTuple includedData,
                                         std::uint32_t rowFlag, std::uint32_t reserved1,
                                         std::uint32_t reserved2, std::uint32_t reserved3,
                                         std::uint32_t reserved4)
    : m_rowFlag(rowFlag),
      m_formatName(std::move(formatName)),
      m_reserved1(reserved1),
      m_reserved2(reserved2),
      m_reserved3(reserved3),
      m_dataSize(dataSize),
      m_includedData(std::move(includedData)),
      m_sourceFormat(std::move(sourceFormat)),
      m_reserved4(reserved4)
{
}

klhelper::ByteArrayTuple ClipboardContentRow::Serialize(const ClipboardContentRow& row)
{
    RecordWriter writer;
    writer.U32(row.m_rowFlag);
    writer.Text(row.m_formatName);
    writer.U32(row.m_reserved1);
    writer.U32(row.m_reserved2);
    writer.U32(row.m_reserved3);
    writer.U64(row.m_dataSize);
    writer.Bytes(row.m_includedData);
    writer.Text(row.m_sourceFormat);
    writer.U32(row.m_reserved4);
    return writer.Finish();
}

ClipboardContentRow ClipboardContentRow::Deserialize(const klhelper::ByteArrayTuple& bytes)
{
    RecordReader reader(bytes, "ClipboardContentRow");
    reader.Need(40);
    const std::uint32_t rowFlag = reader.U32();
    const std::uint32_t nameLength = reader.U32();
    // The 32 fixed bytes still to come and the name.
    reader.Need(32ULL + nameLength);
    std::wstring formatName = reader.Text(nameLength);
    const std::uint32_t reserved1 = reader.U32();
    const std::uint32_t reserved2 = reader.U32();
    const std::uint32_t reserved3 = reader.U32();
    const std::uint64_t dataSize = reader.U64();
    const std::uint32_t dataLength = reader.U32();
    reader.Need(8ULL + dataLength);
    klhelper::ByteArrayTuple included = reader.Take(dataLength);
    const std::uint32_t sourceLength = reader.U32();
    reader.Need(4ULL + sourceLength);
    std::wstring sourceFormat = reader.Text(sourceLength);
    const std::uint32_t reserved4 = reader.U32();
    return ClipboardContentRow(std::move(formatName), std::move(sourceFormat), dataSize,
                               std::move(included), rowFlag, reserved1, reserved2, reserved3,
                               reserved4);
}

ClipboardContent::ClipboardContent(ClipboardSnapshotID snapshotId, Rows rows)
    : m_snapshotId(snapshotId), m_rows(std::move(rows))
{
}

bool ClipboardContent::AddRow(const std::shared_ptr<ClipboardContentRow>& row)
{
    if (!row)
    {
        return false;
    }
    m_rows.push_back(row);
    return true;
}

void ClipboardContent::RemoveRowsOfFormat(const std::wstring& formatName)
{
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                                [&](const std::shared_ptr<ClipboardContentRow>& row)
                                { return row && row->GetFormatName() == formatName; }),
                 m_rows.end());
}

klhelper::ByteArrayTuple ClipboardContent::Serialize(const ClipboardContent& content)
{
    RecordWriter writer;
    writer.U32(content.m_snapshotId);
    writer.U32(8);
    writer.Participant(content.m_sourceParticipant);
    WriteNestedList(writer, content.m_rows);
    return writer.Finish();
}

ClipboardContent ClipboardContent::Deserialize(const klhelper::ByteArrayTuple& bytes)
{
    RecordReader reader(bytes, "ClipboardContent");
    reader.Need(12);
    const std::uint32_t snapshotId = reader.U32();
    const std::uint32_t participantLength = reader.U32();
    reader.Need(4ULL + participantLength);
    const auto participant = reader.Participant(participantLength);
    ClipboardContent content(snapshotId, ReadNestedList<ClipboardContentRow>(reader));
    content.m_sourceParticipant = participant;
    return content;
}

ClipboardFileDescriptor::ClipboardFileDescriptor(std::uint32_t type, std::uint8_t reserved,
                                                 std::uint8_t isRoot, std::int64_t creationTime,
                                                 std::int64_t reservedTime,
                                                 std::int64_t modificationTime,
                                                 std::wstring relativePath, std::uint32_t index,
                                                 std::uint64_t size)
    : m_type(type),
      m_reserved(reserved),
      m_isRoot(isRoot),
      m_creationTime(creationTime),
      m_reservedTime(reservedTime),
      m_modificationTime(modificationTime),
      m_relativePath(std::move(relativePath)),
      m_index(index),
      m_size(size)
{
}

klhelper::ByteArrayTuple ClipboardFileDescriptor::Serialize(const ClipboardFileDescriptor& d)
{
    RecordWriter writer;
    writer.U32(d.m_type);
    writer.U8(d.m_reserved);
    writer.U8(d.m_isRoot);
    writer.U32(d.m_index);
    writer.U64(static_cast<std::uint64_t>(d.m_creationTime));
    writer.U64(static_cast<std::uint64_t>(d.m_reservedTime));
    writer.U64(static_cast<std::uint64_t>(d.m_modificationTime));
    writer.U64(d.m_size);
    writer.Text(d.m_relativePath);
    return writer.Finish();
}

ClipboardFileDescriptor ClipboardFileDescriptor::Deserialize(const klhelper::ByteArrayTuple& bytes)
{
    RecordReader reader(bytes, "ClipboardFileDescriptor");
    reader.Need(46);
    const std::uint32_t type = reader.U32();
    const std::uint8_t reserved = reader.U8();
    const std::uint8_t isRoot = reader.U8();
    const std::uint32_t index = reader.U32();
    const auto creation = static_cast<std::int64_t>(reader.U64());
    const auto reservedTime = static_cast<std::int64_t>(reader.U64());
    const auto modification = static_cast<std::int64_t>(reader.U64());
    const std::uint64_t size = reader.U64();
    const std::uint32_t pathLength = reader.U32();
    std::wstring path = reader.Text(pathLength);
    return ClipboardFileDescriptor(type, reserved, isRoot, creation, reservedTime, modification,
                                   std::move(path), index, size);
}

klhelper::ByteArrayTuple ClipboardFileGroupDescriptor::Serialize(
    const ClipboardFileGroupDescriptor& group)
{
    RecordWriter writer;
    WriteNestedList(writer, group.m_descriptors);
    return writer.Finish();
}

ClipboardFileGroupDescriptor ClipboardFileGroupDescriptor::Deserialize(
    const klhelper::ByteArrayTuple& bytes)
{
    RecordReader reader(bytes, "ClipboardFileGroupDescriptor");
    reader.Need(4);
    return ClipboardFileGroupDescriptor(ReadNestedList<ClipboardFileDescriptor>(reader));
}

namespace ClipboardFormat
{
const std::wstring kRtf = L"com.kolmarinth.clipboard.rtf";
const std::wstring kHtml = L"com.kolmarinth.clipboard.html";
const std::wstring kUnicodeText = L"com.kolmarinth.clipboard.unicode-plain-text";
const std::wstring kImage = L"com.kolmarinth.clipboard.image";
const std::wstring kFileGroupDescriptor = L"com.kolmarinth.clipboard.file-group-descriptor";
const std::wstring kFileContents = L"com.kolmarinth.clipboard.file-contents";
const std::wstring kPrivateRow = L"KLClipboard";
const std::wstring kPrivateType = L"com.kolmarinth.KLClipboard";
}  // namespace ClipboardFormat

std::wstring FormatFileSize(const std::uint64_t& size)
{
    // Powers of 1024, by their IEC names.
    static const wchar_t* const kUnits[] = {L"byte", L"KiB", L"MiB", L"GiB", L"TiB", L"PiB"};
    std::uint64_t value = size;
    int step = 0;
    while (value >= 1024 && step < 5)
    {
        value /= 1024;
        ++step;
    }
    return std::to_wstring(value) + L" " + kUnits[step];
}

}  // namespace kldatatransceiver
