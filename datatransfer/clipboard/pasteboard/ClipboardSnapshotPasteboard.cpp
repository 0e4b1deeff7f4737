#include "datatransfer/clipboard/pasteboard/ClipboardSnapshotPasteboard.h"

#include "app/ui/TextOperations.h"
#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/text/PasteboardText.h"
#include "core/text/TextConversion.h"
#include "datatransfer/clipboard/ClipboardFileList.h"
#include "datatransfer/transceiver/transmission/Transmitter.h"
#include "datatransfer/transceiver/transmission/items/NSDataStream.h"
#include "datatransfer/transceiver/transmission/items/NSFileHandleStream.h"
#include "platform/application/pasteboard/Pasteboard.h"

namespace kldatatransceiver
{

namespace
{

using klplatform::PasteboardKind;

bool Conforms(const std::wstring& type, PasteboardKind kind)
{
    return klplatform::PasteboardTypeConformsTo(klhelper::WStringToUtf8(type), kind);
}

std::shared_ptr<ClipboardContentRow> SnapshotRow(const std::wstring& format,
                                                 const std::wstring& source, std::uint64_t size)
{
    return std::make_shared<ClipboardContentRow>(format, source, size, klhelper::ByteArrayTuple());
}

std::shared_ptr<ITransmissionData> BytesStream(const klplatform::PasteboardBytes& bytes)
{
    return std::make_shared<NSDataStream>(
        klhelper::ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
}

}  // namespace

bool ClipboardSnapshotImplPasteboard::ReadPrivateInformation(ClipboardInformation& information)
{
    std::lock_guard<std::recursive_mutex> lock(m_pasteboard.Lock());
    const std::string type = klhelper::WStringToUtf8(ClipboardFormat::kPrivateType);
    if (!m_pasteboard.HasType(type))
    {
        return false;
    }
    const auto data = m_pasteboard.GetData(type);
    try
    {
        const auto bytes = data ? klhelper::ByteArrayTuple::Copy(
                                      data->data(), static_cast<std::uint32_t>(data->size()))
                                : klhelper::ByteArrayTuple();
        information = ClipboardInformation::Deserialize(bytes);
    }
    catch (const klhelper::CException& exception)
    {
        klhelper::Log(klhelper::LogFormat(L"Pasteboard: Error extracting the clipboard "
                                          L"information of the provider: %1%") %
                          klhelper::Utf8ToWString(exception.what()),
                      klhelper::LogLevelError);
    }
    return true;
}

bool ClipboardSnapshotImplPasteboard::SnapshotInit(ClipboardSnapshotID& snapshotId)
{
    ClipboardInformation information(klhelper::ParticipantIdentifier(), snapshotId);
    if (ReadPrivateInformation(information))
    {
        snapshotId = information.GetSnapshotId();
    }
    return true;
}

bool ClipboardSnapshotImplPasteboard::SnapshotIsProvidedData(
    ClipboardSnapshotID snapshotId, klhelper::ParticipantIdentifier& participant)
{
    ClipboardInformation information(klhelper::ParticipantIdentifier(), snapshotId);
    const bool offered = ReadPrivateInformation(information);
    participant = information.GetParticipant();
    return offered;
}

void ClipboardSnapshotImplPasteboard::SnapshotCreate(
    ClipboardSnapshotID snapshotId, const ClipboardControllerWeakPtr& controller, std::uint32_t,
    bool includeCommonFormats, bool includeFiles,
    const klhelper::ParticipantIdentifier& participant)
{
    ClipboardContent::Rows rows;
    std::vector<std::shared_ptr<PasteboardFileInformation>> fileList;
    {
        std::lock_guard<std::recursive_mutex> lock(m_pasteboard.Lock());
        for (const std::string& narrow : m_pasteboard.GetTypes())
        {
            const std::wstring type = klhelper::Utf8ToWString(narrow);
            // Every type's data is fetched once, for its size.
            const auto data = m_pasteboard.GetData(narrow);
            const std::uint64_t length = data ? data->size() : 0;
            const bool fileUrl = Conforms(type, PasteboardKind::FileUrl);
            if (!(Conforms(type, PasteboardKind::Text) || Conforms(type, PasteboardKind::Image) ||
                  (fileUrl && includeFiles)))
            {
                if (Conforms(type, PasteboardKind::Composite))
                {
                    rows.push_back(SnapshotRow(type, L"", length));
                }
                continue;
            }
            if (fileUrl)
            {
                std::uint64_t total = 0;
                fileList.clear();
                for (const auto& path : m_pasteboard.GetFilePaths())
                {
                    if (auto information = PasteboardFileInformation::ForPath(path))
                    {
                        total += information->GetFileSize();
                        fileList.push_back(std::move(information));
                    }
                }
                rows.push_back(SnapshotRow(ClipboardFormat::kFileContents, L"", total));
            }
            rows.push_back(SnapshotRow(type, L"", length));
            if (includeCommonFormats)
            {
                rows.push_back(SnapshotRow(PasteboardCommonFormat(type), type, length));
            }
        }
    }
    std::wstring names;
    for (const auto& row : rows)
    {
        names += (names.empty() ? L"" : L", ") + row->GetFormatName();
    }
    klhelper::Log(
        klhelper::LogFormat(L"Pasteboard: Created snapshot for the following types: %1%") % names,
        klhelper::LogLevelInfo);
    const auto content = std::make_shared<ClipboardContent>(snapshotId, std::move(rows));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_content = content;
        m_fileList = std::move(fileList);
    }
    if (const auto live = controller.lock())
    {
        live->ClipboardDataAvailable(snapshotId, content, participant);
    }
}

std::shared_ptr<ClipboardContent> ClipboardSnapshotImplPasteboard::GetContent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_content;
}

std::shared_ptr<ClipboardContentRow> ClipboardSnapshotImplPasteboard::RowAt(
    std::uint32_t position) const
{
    const auto content = GetContent();
    if (!content || position >= content->GetRowCount())
    {
        return nullptr;
    }
    return content->GetRows()[position];
}

void ClipboardSnapshotImplPasteboard::SnapshotProvideData(
    ClipboardSnapshotID, std::uint32_t position, std::uint32_t index,
    const std::weak_ptr<ClipboardSnapshot>& snapshot)
{
    if (!GetContent())
    {
        return;
    }
    // A position outside the snapshot is answered with no data.
    const auto row = RowAt(position);
    bool available = false;
    if (row)
    {
        const std::wstring& name = row->GetFormatName();
        available =
            IsPasteboardCommonFormat(name) || m_pasteboard.HasType(klhelper::WStringToUtf8(name));
    }
    if (const auto live = snapshot.lock())
    {
        live->SnapshotSignalAvailable(position, index, available);
    }
}

std::shared_ptr<ITransmissionData> ClipboardSnapshotImplPasteboard::FileListStream(
    const std::wstring& type)
{
    klhelper::Log(klhelper::LogFormat(L"Pasteboard: Providing data for type: %1%") % type,
                  klhelper::LogLevelInfo);
    std::vector<std::shared_ptr<PasteboardFileInformation>> files;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        files = m_fileList;
    }
    // Both forms of the list carry the file-group descriptor here.
    const auto bytes = PasteboardFileInformation::DataWithPasteboardInformation(files);
    if (bytes.Length() > 0)
    {
        return std::make_shared<NSDataStream>(bytes);
    }
    return nullptr;
}

std::shared_ptr<ITransmissionData> ClipboardSnapshotImplPasteboard::FileContentsStream(
    const std::wstring& type)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fileContentsProvided)
    {
        return nullptr;
    }
    klhelper::Log(klhelper::LogFormat(L"Pasteboard: Providing data for type: %1%") % type,
                  klhelper::LogLevelInfo);
    m_fileContentsProvided = true;
    std::map<std::uint32_t, std::string> files;
    for (const auto& item : m_fileList)
    {
        item->FlattenFileStructure(files);
    }
    if (!files.empty())
    {
        return std::make_shared<NSFileHandleStream>(std::move(files));
    }
    return nullptr;
}

std::shared_ptr<ITransmissionData> ClipboardSnapshotImplPasteboard::PasteboardDataStream(
    const std::wstring& type, bool isCommon)
{
    klhelper::Log(klhelper::LogFormat(L"Pasteboard: Providing data for type: %1%") % type,
                  klhelper::LogLevelInfo);
    std::lock_guard<std::recursive_mutex> lock(m_pasteboard.Lock());
    const std::string narrow = klhelper::WStringToUtf8(type);
    if (!m_pasteboard.HasType(narrow))
    {
        return nullptr;
    }
    if (!isCommon)
    {
        if (const auto data = m_pasteboard.GetData(narrow))
        {
            return BytesStream(*data);
        }
    }
    else if (Conforms(type, PasteboardKind::PlainText))
    {
        const std::wstring text = klui::StringByReplacingUnixNewlinesWithWindowsNewLines(
            klhelper::PasteboardString(m_pasteboard));
        return std::make_shared<NSDataStream>(klhelper::WStringToUtf16Tuple(text, true));
    }
    else if (Conforms(type, PasteboardKind::Image) || Conforms(type, PasteboardKind::Rtf) ||
             Conforms(type, PasteboardKind::Html))
    {
        // The only image type here is PNG already.
        if (const auto data = m_pasteboard.GetData(narrow))
        {
            return BytesStream(*data);
        }
    }
    return nullptr;
}

void ClipboardSnapshotImplPasteboard::SnapshotTransmit(
    ClipboardSnapshotID snapshotId, std::uint32_t position, std::uint32_t index, bool dumpToFile,
    const std::shared_ptr<Transmitter>& transmitter)
{
    const auto row = RowAt(position);
    if (!row || !transmitter)
    {
        return;
    }
    const bool isCommon = IsPasteboardCommonFormat(row->GetFormatName());
    const std::wstring type =
        row->GetSourceFormat().empty() ? row->GetFormatName() : row->GetSourceFormat();
    std::shared_ptr<ITransmissionData> stream;
    bool keepStream = false;
    if (Conforms(type, PasteboardKind::FileUrl))
    {
        stream = FileListStream(type);
    }
    else if (type == ClipboardFormat::kFileContents)
    {
        stream = FileContentsStream(type);
        // Later requests are served from the stream the transmitter holds.
        keepStream = true;
    }
    else
    {
        stream = PasteboardDataStream(type, isCommon);
    }
    if (stream)
    {
        transmitter->SetData(stream);
    }
    else if (!keepStream)
    {
        transmitter->SetData(nullptr);
    }
    if (!transmitter->HasData())
    {
        transmitter->SignalNoData();
        return;
    }
    if (dumpToFile)
    {
        transmitter->SetStorePath(ClipboardDumpFilePath(snapshotId, position, index));
    }
    transmitter->Transmit(position, index, 0, {});
}

}  // namespace kldatatransceiver
