#include "datatransfer/clipboard/ClipboardSnapshot.h"

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "datatransfer/clipboard/ClipboardSenderReceiver.h"
#include "datatransfer/clipboard/pasteboard/ClipboardSnapshotPasteboard.h"
#include "platform/files/PrivateFolders.h"

namespace kldatatransceiver
{

void ClipboardSnapshotImpl::SnapshotCreate(ClipboardSnapshotID snapshotId,
                                           const ClipboardControllerWeakPtr& controller,
                                           std::uint32_t, bool, bool,
                                           const klhelper::ParticipantIdentifier& participant)
{
    if (const auto live = controller.lock())
    {
        live->ClipboardDataAvailable(snapshotId, nullptr, participant);
    }
}

ClipboardSnapshot::ClipboardSnapshot(ClipboardSnapshotID snapshotId,
                                     klplatform::Pasteboard& pasteboard)
    : ClipboardSnapshot(snapshotId, std::make_shared<ClipboardSnapshotImplPasteboard>(pasteboard))
{
}

ClipboardSnapshot::ClipboardSnapshot(ClipboardSnapshotID snapshotId,
                                     std::shared_ptr<ClipboardSnapshotImpl> impl)
    : m_snapshotId(snapshotId), m_impl(std::move(impl))
{
}

ClipboardSnapshot::~ClipboardSnapshot()
{
    klhelper::Log(
        klhelper::LogFormat(L"ClipboardSnapshot::~ClipboardSnapshot: removing Snapshot: %1%") %
            m_snapshotId,
        klhelper::LogLevelVerbose);
    SnapshotShutdown();
}

std::wstring ClipboardSnapshot::RequestKey(std::uint32_t position, std::uint32_t index)
{
    return std::to_wstring(position) + L";" + std::to_wstring(index);
}

bool ClipboardSnapshot::SnapshotInit(ClipboardSnapshotID& snapshotId)
{
    if (!m_impl)
    {
        return false;
    }
    klhelper::Log(klhelper::LogFormat(L"ClipboardSnapshot::SnapshotInit: %1%") % m_snapshotId,
                  klhelper::LogLevelVerbose);
    const ClipboardSnapshotID given = m_snapshotId;
    m_impl->SnapshotInit(m_snapshotId);
    if (m_snapshotId != given)
    {
        klhelper::Log(
            klhelper::LogFormat(L"ClipboardSnapshot::SnapshotInit: KL provided data %1% ===> %2%") %
                given % m_snapshotId,
            klhelper::LogLevelVerbose);
        snapshotId = m_snapshotId;
    }
    return true;
}

bool ClipboardSnapshot::SnapshotIsProvidedData(klhelper::ParticipantIdentifier& participant)
{
    return m_impl && m_impl->SnapshotIsProvidedData(m_snapshotId, participant);
}

void ClipboardSnapshot::SnapshotCreate(const ClipboardControllerWeakPtr& controller,
                                       std::uint32_t value, bool includeCommonFormats,
                                       bool includeFiles,
                                       const klhelper::ParticipantIdentifier& participant)
{
    if (!m_impl)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"ClipboardSnapshot::SnapshotCreate: SnapshotCreate: %1%") %
                      m_snapshotId,
                  klhelper::LogLevelVerbose);
    m_impl->SnapshotCreate(m_snapshotId, controller, value, includeCommonFormats, includeFiles,
                           participant);
}

void ClipboardSnapshot::SnapshotProvideData(const std::shared_ptr<ClipboardSender>& sender,
                                            std::uint32_t position, std::uint32_t index)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const std::wstring key = RequestKey(position, index);
    m_waitingSenders[key].push_back(sender);
    if (m_pendingRequests.count(key) != 0)
    {
        // The pending answer serves this sender too.
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"ClipboardSnapshot::SnapshotProvideData: Snapshot: %1% "
                                      L"Format: %2% Index: %3%") %
                      m_snapshotId % position % index,
                  klhelper::LogLevelVerbose);
    m_pendingRequests.insert(key);
    if (m_impl)
    {
        m_impl->SnapshotProvideData(m_snapshotId, position, index, weak_from_this());
    }
}

void ClipboardSnapshot::SnapshotSignalAvailable(std::uint32_t position, std::uint32_t index,
                                                bool available)
{
    klhelper::Log(klhelper::LogFormat(L"ClipboardSnapshot::SnapshotSignalAvailable: Snapshot: %1% "
                                      L"Format: %2% Index: %3%, available: %4%") %
                      m_snapshotId % position % index % (available ? L"yes" : L"no"),
                  klhelper::LogLevelVerbose);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const std::wstring key = RequestKey(position, index);
    std::list<std::shared_ptr<ClipboardSender>> senders;
    const auto waiting = m_waitingSenders.find(key);
    if (waiting != m_waitingSenders.end())
    {
        senders.swap(waiting->second);
        m_waitingSenders.erase(waiting);
    }
    m_pendingRequests.erase(key);
    for (const auto& sender : senders)
    {
        if (!sender)
        {
            continue;
        }
        if (available)
        {
            sender->SenderTransmit(shared_from_this(), position, index);
        }
        else
        {
            sender->SenderSignalNoData(m_snapshotId);
        }
    }
}

void ClipboardSnapshot::SnapshotTransmit(std::uint32_t position, std::uint32_t index,
                                         bool dumpToFile,
                                         const std::shared_ptr<Transmitter>& transmitter)
{
    if (!m_impl)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"ClipboardSnapshot::SnapshotTransmit: Snapshot: %1% "
                                      L"Format: %2% Index: %3%") %
                      m_snapshotId % position % index,
                  klhelper::LogLevelVerbose);
    m_impl->SnapshotTransmit(m_snapshotId, position, index, dumpToFile, transmitter);
}

void ClipboardSnapshot::SnapshotShutdown()
{
    if (!m_impl)
    {
        return;
    }
    klhelper::Log(
        klhelper::LogFormat(L"ClipboardSnapshot::SnapshotShutdown: Snapshot: %1%") % m_snapshotId,
        klhelper::LogLevelVerbose);
    m_impl->SnapshotShutdown(m_snapshotId);
}

std::wstring ClipboardDumpFilePath(ClipboardSnapshotID snapshotId, std::uint32_t position,
                                   std::uint32_t index)
{
    int error = 0;
    const std::string temporary = klplatform::PerUserTemporaryFolder(error);
    if (temporary.empty())
    {
        return std::wstring();
    }
    const std::string folder = klplatform::PrivateSubfolder(temporary, "KLClipboard", error);
    if (folder.empty())
    {
        return std::wstring();
    }
    const std::uint32_t shownIndex = index == 0xFFFFFFFF ? 0 : index;
    return klhelper::Utf8ToWString(folder) + L"/" + std::to_wstring(snapshotId) + L"_" +
           std::to_wstring(position) + L"_" + std::to_wstring(shownIndex) + L".txt";
}

}  // namespace kldatatransceiver
