#include "datatransfer/clipboard/downloads/PasteboardProviders.h"

#include <fcntl.h>
#include <unistd.h>

#include <random>

#include "app/events/NotificationCenter.h"
#include "app/observers/FileSystemObserver.h"
#include "core/logging/Logging.h"
#include "core/text/HexText.h"
#include "core/text/PasteboardText.h"
#include "core/text/TextConversion.h"
#include "datatransfer/clipboard/ClipboardFileList.h"
#include "datatransfer/clipboard/ClipboardSenderReceiver.h"
#include "datatransfer/clipboard/downloads/PasteboardDownloads.h"
#include "datatransfer/transceiver/transmission/AckDataBuffer.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/files/Paths.h"
#include "platform/files/PrivateFolders.h"

namespace kldatatransceiver
{

namespace
{

std::mutex& ProviderSettingsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& ObservedRootSlot()
{
    static std::string root;
    return root;
}

// The home folder (KL_HOME when set): the subtree where a paste of files
// is looked for.
std::string ObservedRoot()
{
    {
        std::lock_guard<std::mutex> lock(ProviderSettingsMutex());
        if (!ObservedRootSlot().empty())
        {
            return ObservedRootSlot();
        }
    }
    return klplatform::HomeRoot();
}

std::string UniqueName()
{
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    std::string name = ".";
    for (int i = 0; i < 32; ++i)
    {
        name += klhelper::HexDigit(static_cast<unsigned>(generator() % 16), true);
    }
    return name;
}

}  // namespace

PasteboardDataDownloader::PasteboardDataDownloader(std::weak_ptr<ClipboardReceiver> receiver,
                                                   std::shared_ptr<ClipboardContent> content,
                                                   std::shared_ptr<ClipboardContentRow> sourceRow)
    : m_receiver(std::move(receiver)),
      m_content(std::move(content)),
      m_sourceRow(std::move(sourceRow))
{
}

bool PasteboardDataDownloader::StartDownload(const Callback& callback, std::uint64_t size)
{
    return StartDownload(callback, AckDataBuffer::kWholeRow, size, L"");
}

bool PasteboardDataDownloader::StartDownload(const Callback& callback, std::uint32_t dataIndex,
                                             std::uint64_t size, const std::wstring& fileName)
{
    const auto receiver = m_receiver.lock();
    if (!receiver || !m_content || !m_sourceRow)
    {
        return false;
    }
    const auto& rows = m_content->GetRows();
    std::uint32_t rowIndex = 0;
    while (rowIndex < rows.size() && rows[rowIndex] != m_sourceRow)
    {
        ++rowIndex;
    }
    if (rowIndex == rows.size())
    {
        return false;
    }
    const auto buffer = receiver->GetBuffer();
    if (!buffer)
    {
        klhelper::Log(L"Pasteboard: No acknowledge data buffer found.", klhelper::LogLevelError);
        return false;
    }
    buffer->StartRequest(rowIndex, dataIndex, size);
    if (dataIndex != AckDataBuffer::kWholeRow)
    {
        receiver->AddStatusItem(m_content->GetSnapshotId(), dataIndex,
                                static_cast<std::uint32_t>(size & 0xFFFFFFFF),
                                static_cast<std::uint32_t>(size >> 32), fileName);
    }
    std::vector<std::uint8_t> piece(kReadSize);
    std::uint32_t status = 0;
    std::uint32_t length = 0;
    do
    {
        if (!m_shouldRun)
        {
            klhelper::Log(L"Pasteboard: Download aborted by user", klhelper::LogLevelInfo);
            buffer->Abort();
        }
        length = buffer->Read(kReadSize, piece.data(), status);
        if (status == AckDataBuffer::kStatusData || status == AckDataBuffer::kStatusComplete)
        {
            callback(piece.data(), length);
        }
    } while (length == kReadSize);
    return status == AckDataBuffer::kStatusComplete;
}

std::shared_ptr<ClipboardContentRow> PasteboardBaseProvider::RowWithType(const std::wstring& type,
                                                                         bool* isCommon) const
{
    if (isCommon)
    {
        *isCommon = false;
    }
    if (m_receiver.expired() || !m_content)
    {
        return nullptr;
    }
    for (const auto& row : m_content->GetRows())
    {
        if (row->GetFormatName() == type)
        {
            return row;
        }
    }
    const std::wstring common = PasteboardCommonFormat(type);
    for (const auto& row : m_content->GetRows())
    {
        if (row->GetFormatName() == common)
        {
            if (isCommon)
            {
                *isCommon = true;
            }
            return row;
        }
    }
    return nullptr;
}

std::optional<klplatform::PasteboardBytes> PasteboardBaseProvider::DataForRow(
    const std::shared_ptr<ClipboardContentRow>& row) const
{
    if (!row)
    {
        return std::nullopt;
    }
    if (row->HasIncludedData())
    {
        const auto& bytes = row->GetIncludedData();
        return klplatform::PasteboardBytes(bytes.Data(), bytes.Data() + bytes.Length());
    }
    klplatform::PasteboardBytes data;
    // The declared size comes from the partner: reserve a little and grow.
    data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(row->GetDataSize(), 1 << 20)));
    PasteboardDataDownloader downloader(m_receiver, m_content, row);
    const bool complete =
        downloader.StartDownload([&data](const std::uint8_t* bytes, std::uint32_t length)
                                 { data.insert(data.end(), bytes, bytes + length); },
                                 row->GetDataSize());
    if (!complete)
    {
        return std::nullopt;
    }
    return data;
}

std::optional<klplatform::PasteboardBytes> PasteboardDataProvider::ProvideData(
    const std::string& type)
{
    const std::wstring wideType = klhelper::Utf8ToWString(type);
    klhelper::Log(klhelper::LogFormat(L"Pasteboard: Data requested for type: %1%") % wideType,
                  klhelper::LogLevelInfo);
    bool isCommon = false;
    const auto row = RowWithType(wideType, &isCommon);
    auto data = DataForRow(row);
    if (data && isCommon &&
        klplatform::PasteboardTypeConformsTo(type, klplatform::PasteboardKind::PlainText))
    {
        // Common text carries a terminating NUL that must not reach the
        // pasting application.
        std::wstring text = klhelper::Utf16ToWString(data->data(), data->size(), false);
        const std::size_t first = text.find_first_not_of(L'\0');
        const std::size_t last = text.find_last_not_of(L'\0');
        text = first == std::wstring::npos ? std::wstring() : text.substr(first, last - first + 1);
        const auto utf16 = klhelper::WStringToUtf16Tuple(text, false);
        klplatform::PasteboardBytes trimmed(utf16.Data(), utf16.Data() + utf16.Length());
        if (type != klplatform::PasteboardType::kUtf16Text)
        {
            const std::string utf8 = klhelper::WStringToUtf8(text);
            trimmed.assign(utf8.begin(), utf8.end());
        }
        return trimmed;
    }
    return data;
}

PasteboardFileProvider::PasteboardFileProvider(std::weak_ptr<ClipboardReceiver> receiver,
                                               std::shared_ptr<ClipboardContent> content,
                                               klplatform::Pasteboard& pasteboard)
    : PasteboardBaseProvider(std::move(receiver), std::move(content)), m_pasteboard(pasteboard)
{
}

PasteboardFileProvider::~PasteboardFileProvider()
{
    if (const auto receiver = m_receiver.lock())
    {
        receiver->ReceiverStopProvider(false);
    }
}

void PasteboardFileProvider::SetObservedRoot(const std::string& root)
{
    std::lock_guard<std::mutex> lock(ProviderSettingsMutex());
    ObservedRootSlot() = root;
}

std::optional<klplatform::PasteboardBytes> PasteboardFileProvider::ProvideData(
    const std::string& type)
{
    const std::wstring wideType = klhelper::Utf8ToWString(type);
    klhelper::Log(klhelper::LogFormat(L"Pasteboard: Data requested for type: %1%") % wideType,
                  klhelper::LogLevelInfo);
    if (!RowWithType(wideType, nullptr))
    {
        return std::nullopt;
    }
    int error = 0;
    const std::string temporary = klplatform::PerUserTemporaryFolder(error);
    if (temporary.empty())
    {
        klhelper::Log(L"Pasteboard: no private folder for the placeholder",
                      klhelper::LogLevelError);
        return std::nullopt;
    }
    const std::string name = UniqueName();
    const std::string placeholder = temporary + "/" + name;
    const int fd =
        ::open(placeholder.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        return std::nullopt;
    }
    ::close(fd);
    auto observer = FileSystemObserver::FileSystemObserverWithFileToLookFor(
        name,
        [](std::function<void()> work) { klplatform::MainLoop::Instance().Post(std::move(work)); });
    observer->SetDelegate(shared_from_this());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pasteboardType = wideType;
        m_placeholderPath = placeholder;
        m_observer = observer;
    }
    observer->StartObservingAtPath(ObservedRoot());
    const std::string url = klhelper::FileUrlFromPath(placeholder);
    return klplatform::PasteboardBytes(url.begin(), url.end());
}

std::vector<std::shared_ptr<PasteboardFileInformation>>
PasteboardFileProvider::PasteboardFileInformationList()
{
    std::wstring type;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        type = m_pasteboardType;
    }
    bool isCommon = false;
    const auto row = RowWithType(type, &isCommon);
    const auto data = DataForRow(row);
    if (!data)
    {
        return {};
    }
    // A native file-URL row of a partner carries the same file list as the
    // common one: nothing else is read from it.
    return PasteboardFileInformation::PasteboardInformationWithData(
        klhelper::ByteArrayTuple::Copy(data->data(), static_cast<std::uint32_t>(data->size())));
}

void PasteboardFileProvider::FileSystemObserverDidObserveChangeInFileAtURL(
    FileSystemObserver& observer, const std::string& fileName, const std::string& directoryUrl)
{
    klhelper::Log(L"Pasteboard: Detected paste location; Starting download.",
                  klhelper::LogLevelInfo);
    const auto self = shared_from_this();
    auto folder = klhelper::PathFromFileUrl(directoryUrl).value_or(std::string());
    while (folder.size() > 1 && folder.back() == '/')
    {
        folder.pop_back();
    }
    if (!folder.empty())
    {
        ::unlink((folder + "/" + fileName).c_str());
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_placeholderPath.empty())
        {
            ::unlink(m_placeholderPath.c_str());
        }
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_pasteboard.Lock());
        m_pasteboard.ClearContents();
    }
    const auto contentsRow = RowWithType(ClipboardFormat::kFileContents, nullptr);
    if (contentsRow && !folder.empty())
    {
        const auto entries = PasteboardFileInformationList();
        if (const auto receiver = m_receiver.lock())
        {
            std::uint64_t total = 0;
            for (const auto& entry : entries)
            {
                total += entry->GetFileSize();
            }
            receiver->RegisterStatus(receiver->GetTransmissionId(), total, false);
        }
        for (const auto& entry : entries)
        {
            auto item = std::make_shared<PasteboardDownloadItem>(
                self,
                std::make_shared<PasteboardDataDownloader>(m_receiver, m_content, contentsRow),
                entry, folder);
            // The application's download window takes the item.
            klgui::NotificationCenter::DefaultCenter().Post(
                kStartDownloadNotification, {{kStartDownloadItemKey, std::any(item)}});
        }
    }
    observer.SetDelegate(nullptr);
}

void PasteboardFileProvider::FileSystemObserverDidTimeout(FileSystemObserver& observer)
{
    klhelper::Log(L"Pasteboard: Unable to detect paste location", klhelper::LogLevelError);
    const auto self = shared_from_this();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_placeholderPath.empty())
        {
            ::unlink(m_placeholderPath.c_str());
        }
    }
    observer.SetDelegate(nullptr);
}

}  // namespace kldatatransceiver
