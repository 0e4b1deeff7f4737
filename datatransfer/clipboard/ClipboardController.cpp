#include "datatransfer/clipboard/ClipboardController.h"

#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/threads/CThread.h"
#include "crypto/random/KLAutoSeededRandomPool.h"
#include "datatransfer/clipboard/ClipboardSnapshot.h"
#include "datatransfer/clipboard/LegacyClipboard.h"
#include "datatransfer/clipboard/pasteboard/ClipboardChangeListener.h"
#include "platform/application/pasteboard/Pasteboard.h"

namespace kldatatransceiver
{

namespace
{

constexpr std::int32_t kEventChanged = 1;
constexpr std::int32_t kEventStop = 4;
constexpr std::chrono::milliseconds kPauseAfterRead{1000};

std::mutex& ProcessMutex()
{
    static std::mutex mutex;
    return mutex;
}

int g_useCount = 0;
std::shared_ptr<ClipboardController>& ProcessController()
{
    static std::shared_ptr<ClipboardController> controller;
    return controller;
}

}  // namespace

ClipboardController::ClipboardController(std::shared_ptr<klplatform::Pasteboard> pasteboard,
                                         klplatform::MainLoop* loop)
    : m_pasteboard(std::move(pasteboard)), m_loop(loop)
{
}

ClipboardController::~ClipboardController()
{
    Stop();
}

std::shared_ptr<IClipboardController> ClipboardController::AcquireInstance()
{
    std::lock_guard<std::mutex> lock(ProcessMutex());
    if (g_useCount++ == 0)
    {
        // The general pasteboard lives as long as the process.
        ProcessController() =
            std::make_shared<ClipboardController>(std::shared_ptr<klplatform::Pasteboard>(
                &klplatform::Pasteboard::General(), [](klplatform::Pasteboard*) {}));
        ProcessController()->Start();
    }
    return ProcessController();
}

void ClipboardController::ReleaseInstance()
{
    std::shared_ptr<ClipboardController> released;
    {
        std::lock_guard<std::mutex> lock(ProcessMutex());
        if (g_useCount <= 0)
        {
            return;
        }
        if (--g_useCount == 0)
        {
            released = std::move(ProcessController());
        }
    }
    if (released)
    {
        released->Stop();
    }
}

void ClipboardController::Start()
{
    m_stopping = false;
    m_stopEvent.Reset();
    {
        std::lock_guard<std::recursive_mutex> lock(m_recipientsMutex);
        m_legacyClipboard = std::make_shared<LegacyClipboard>(*m_pasteboard, m_loop);
        m_changeListener = std::make_shared<ClipboardChangeListener>(ClipboardControllerWeakPtr(),
                                                                     *m_pasteboard, m_loop);
    }
    m_thread = std::make_unique<klhelper::CThread>([this] { Run(); });
    m_thread->Start();
}

void ClipboardController::Stop()
{
    if (!m_thread)
    {
        return;
    }
    m_stopping = true;
    m_changeEvent.Set(kEventStop, true);
    m_stopEvent.Set(1, true);
    {
        std::lock_guard<std::recursive_mutex> lock(m_snapshotsMutex);
        m_snapshots.clear();
    }
    if (m_thread->IsOwnThread())
    {
        klhelper::Log(
            L"CClipboardController::Stop: refused to join the controller thread from "
            L"itself",
            klhelper::LogLevelError);
        return;
    }
    m_thread->Stop();
    m_thread->Join();
    m_thread.reset();
    std::shared_ptr<ClipboardChangeListener> listener;
    {
        std::lock_guard<std::recursive_mutex> lock(m_recipientsMutex);
        listener = std::move(m_changeListener);
        m_legacyClipboard.reset();
    }
    if (listener)
    {
        listener->UnregisterFromClipboardChanges();
    }
}

void ClipboardController::SetPause(std::function<void()> pause)
{
    std::lock_guard<std::mutex> lock(m_pauseMutex);
    m_pause = std::move(pause);
}

void ClipboardController::Run()
{
    klhelper::LogThreadName(L"ClipboardController");
    while (!m_stopping)
    {
        const std::int32_t event = m_changeEvent.Wait();
        if (event == kEventChanged && !m_stopping)
        {
            ClipboardHasChanged();
            Pause();
        }
    }
}

void ClipboardController::Pause()
{
    std::function<void()> pause;
    {
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        pause = m_pause;
    }
    if (pause)
    {
        pause();
        return;
    }
    // The changes of this second collapse into one further read; a stop
    // ends the pause.
    m_stopEvent.Wait(std::chrono::duration_cast<klhelper::CEvent::Timeout>(kPauseAfterRead));
}

ClipboardController::Recipients ClipboardController::CopyRecipients() const
{
    std::lock_guard<std::recursive_mutex> lock(m_recipientsMutex);
    return m_recipients;
}

bool ClipboardController::AnyRecipientAllowsCommonFormats() const
{
    for (const auto& entry : CopyRecipients())
    {
        const auto instance = entry.second.lock();
        if (instance && instance->AllowsCommonFormats())
        {
            return true;
        }
    }
    return false;
}

bool ClipboardController::AllRecipientsAllowFiles() const
{
    for (const auto& entry : CopyRecipients())
    {
        const auto instance = entry.second.lock();
        if (instance && !instance->AllowsFiles())
        {
            return false;
        }
    }
    return true;
}

void ClipboardController::ClipboardHasChanged()
{
    klhelper::Log(L"CClipboardController::ClipboardHasChanged", klhelper::LogLevelVerbose);
    ClipboardReadContent(AnyRecipientAllowsCommonFormats(), AllRecipientsAllowFiles());
}

void ClipboardController::CleanupUnusedSnapshots()
{
    const Recipients recipients = CopyRecipients();
    std::lock_guard<std::recursive_mutex> lock(m_snapshotsMutex);
    for (auto it = m_snapshots.begin(); it != m_snapshots.end();)
    {
        bool inUse = false;
        for (const auto& entry : recipients)
        {
            const auto instance = entry.second.lock();
            if (instance && instance->IsSnapshotInUse(it->first))
            {
                inUse = true;
                break;
            }
        }
        it = inUse ? std::next(it) : m_snapshots.erase(it);
    }
}

void ClipboardController::ClipboardReadContent(bool commonFormats, bool files)
{
    ++m_readCount;
    ClipboardSnapshotID snapshotId = 0;
    {
        klhelper::KLAutoSeededRandomPool pool(false, 32);
        pool.GenerateBlock(reinterpret_cast<CryptoPP::byte*>(&snapshotId), sizeof(snapshotId));
    }
    klhelper::Log(L"CClipboardController::ClipboardReadContent: CleanupUnusedSnapshots",
                  klhelper::LogLevelVerbose);
    CleanupUnusedSnapshots();
    auto snapshot = std::make_shared<ClipboardSnapshot>(snapshotId, *m_pasteboard);
    if (!snapshot->SnapshotInit(snapshotId))
    {
        klhelper::Log(L"CClipboardController::ClipboardReadContent: Failed to init snapshot",
                      klhelper::LogLevelError);
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_snapshotsMutex);
        m_snapshots[snapshotId] = snapshot;
    }
    AddOwnSnapshot(snapshotId);
    klhelper::ParticipantIdentifier source;
    const bool provided = snapshot->SnapshotIsProvidedData(source);
    if (provided)
    {
        std::lock_guard<std::recursive_mutex> lock(m_recipientsMutex);
        // Content that came from the only partner is never sent back.
        if (m_recipients.size() < 2)
        {
            return;
        }
    }
    snapshot->SnapshotCreate(weak_from_this(), provided ? 0 : 256, commonFormats, files, source);
}

void ClipboardController::ClipboardDataAvailable(ClipboardSnapshotID snapshotId,
                                                 const std::shared_ptr<ClipboardContent>& content,
                                                 const klhelper::ParticipantIdentifier& source)
{
    std::wstring text;
    std::shared_ptr<LegacyClipboard> legacy;
    {
        std::lock_guard<std::recursive_mutex> lock(m_recipientsMutex);
        legacy = m_legacyClipboard;
    }
    if (legacy)
    {
        text = legacy->GetText();
    }
    std::shared_ptr<ClipboardSnapshot> snapshot;
    {
        std::lock_guard<std::recursive_mutex> lock(m_snapshotsMutex);
        const auto found = m_snapshots.find(snapshotId);
        if (found != m_snapshots.end())
        {
            snapshot = found->second;
        }
    }
    if (!content)
    {
        return;
    }
    // A newer change is waiting: its read will announce the newer content.
    if (m_changeEvent.IsSet() == kEventChanged)
    {
        return;
    }
    bool anyData = false;
    for (const auto& row : content->GetRows())
    {
        anyData = anyData || (row && row->GetDataSize() != 0);
    }
    if (!anyData)
    {
        klhelper::Log(klhelper::LogFormat(L"CClipboardController::ClipboardDataAvailable: ID: "
                                          L"%1% resets clipboard (empty content)") %
                          snapshotId,
                      klhelper::LogLevelVerbose);
        return;
    }
    klhelper::Log(
        klhelper::LogFormat(L"CClipboardController::ClipboardDataAvailable: ID: %1%") % snapshotId,
        klhelper::LogLevelVerbose);
    SendClipboardContent(snapshot, content, source, text);
}

void ClipboardController::SendClipboardContent(const std::shared_ptr<ClipboardSnapshot>& snapshot,
                                               const std::shared_ptr<ClipboardContent>& content,
                                               const klhelper::ParticipantIdentifier& source,
                                               const std::wstring& text)
{
    if (!content)
    {
        return;
    }
    klhelper::Log(
        klhelper::LogFormat(L"CClipboardController::SendClipboardContent: (%1% data formats)") %
            content->GetRowCount(),
        klhelper::LogLevelInfo);
    std::size_t index = 0;
    for (const auto& row : content->GetRows())
    {
        klhelper::Log(klhelper::LogFormat(L"CClipboardController::SendClipboardContent: [%1%] "
                                          L"Format %2% Size: %3% Bytes, included: %4%") %
                          index++ % row->GetFormatName() % row->GetDataSize() %
                          (row->HasIncludedData() ? L"yes" : L"no"),
                      klhelper::LogLevelVerbose);
    }
    const Recipients recipients = CopyRecipients();
    klhelper::Log(klhelper::LogFormat(
                      L"CClipboardController::SendClipboardContent: Sending to %1% recipients") %
                      recipients.size(),
                  klhelper::LogLevelVerbose);
    for (const auto& entry : recipients)
    {
        if (const auto instance = entry.second.lock())
        {
            instance->SendClipboardContent(snapshot, content, source, text);
        }
    }
}

void ClipboardController::StartSynchronizeClipboard(
    const std::weak_ptr<IDataTransceiverInstanceClipboard>& weakInstance)
{
    const auto instance = weakInstance.lock();
    if (!instance)
    {
        return;
    }
    const auto participant = instance->GetParticipantIdentifier();
    if (participant == klhelper::ParticipantIdentifier())
    {
        return;
    }
    klhelper::Log(
        klhelper::LogFormat(L"CClipboardController::StartSynchronizeClipboard participant=%1%") %
            participant.ToInt64(),
        klhelper::LogLevelVerbose);
    std::lock_guard<std::recursive_mutex> lock(m_recipientsMutex);
    m_recipients[participant] = weakInstance;
    if (m_recipients.size() == 1 && m_changeListener)
    {
        klhelper::Log(L"CClipboardSource::AddClipboardSender: Register for clipboard changes",
                      klhelper::LogLevelVerbose);
        m_changeListener->RegisterForClipboardChanges(weak_from_this());
    }
}

void ClipboardController::StopSynchronizeClipboard(
    const klhelper::ParticipantIdentifier& participant)
{
    klhelper::Log(
        klhelper::LogFormat(L"CClipboardController::StopSynchronizeClipboard participant=%1%") %
            participant.ToInt64(),
        klhelper::LogLevelVerbose);
    std::lock_guard<std::recursive_mutex> lock(m_recipientsMutex);
    if (m_recipients.erase(participant) == 0)
    {
        return;
    }
    if (m_recipients.empty() && m_changeListener)
    {
        klhelper::Log(L"CClipboardSource::RemoveClipboardSender:Unregister from clipboard changes",
                      klhelper::LogLevelVerbose);
        m_changeListener->UnregisterFromClipboardChanges();
    }
}

void ClipboardController::ClipboardChanged()
{
    m_changeEvent.Set(kEventChanged, true);
}

void ClipboardController::AddOwnSnapshot(ClipboardSnapshotID snapshotId)
{
    std::lock_guard<std::mutex> lock(m_ownSnapshotsMutex);
    m_ownSnapshots.insert(snapshotId);
}

bool ClipboardController::IsOwnSnapshot(ClipboardSnapshotID snapshotId)
{
    std::lock_guard<std::mutex> lock(m_ownSnapshotsMutex);
    return m_ownSnapshots.count(snapshotId) != 0;
}

void ClipboardController::ReceivedLegacyClipboardText(const std::wstring& text)
{
    std::shared_ptr<LegacyClipboard> legacy;
    {
        std::lock_guard<std::recursive_mutex> lock(m_recipientsMutex);
        legacy = m_legacyClipboard;
    }
    if (!legacy || text == legacy->GetLastText())
    {
        return;
    }
    // Logged once the write is queued on the main loop, so that whatever
    // is queued after the line runs after the write.
    legacy->SetText(text);
    klhelper::Log(
        L"CClipboardController::ReceivedLegacyClipboardText: received legacy clipboard "
        L"text",
        klhelper::LogLevelVerbose);
}

std::size_t ClipboardController::GetSnapshotCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_snapshotsMutex);
    return m_snapshots.size();
}

}  // namespace kldatatransceiver
