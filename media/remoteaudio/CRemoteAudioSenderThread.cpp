/*
 * Runs the thread that turns captured computer sound into audio data commands, and chooses the
 * Opus bit rate. UpdateServerThread compares whether a thread is wanted with whether one runs,
 * then starts or stops it. Each pass of the loop asks the capture processor for a packet;
 * PassCaptureResult opens or withdraws the data stream to match, and SendPacket delivers to
 * listeners and partner. The passes and the callers share m_threadRunning, the stop signal, and
 * m_dataStreamClosed, which makes the next packet register a stream first. A new bit rate goes
 * through SetAudioQuality, which replaces the init command and the control stream together.
 */
#include "media/remoteaudio/CRemoteAudioSender.h"

#include <pthread.h>

#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/threads/CThread.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "media/remoteaudio/RemoteAudioSendFlags.h"
#include "media/voip/CEncodedAudioData.h"
#include "session/channel/CPseudoSocket.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klmultimedia
{

namespace
{

using klhelper::BCommand;
using remoteaudiosend::kDataSendFlags;
using remoteaudiosend::kDataSendTimeoutSeconds;
using remoteaudiosend::kSendDestination;

constexpr std::uint8_t kAudioDataCommand = 73;
constexpr std::uint8_t kInitCommand = 74;
constexpr std::uint8_t kSessionCommandClass = 4;
constexpr std::uint8_t kParamFramesPerPacket = 5;
constexpr std::uint8_t kParamSequence = 1;
constexpr std::uint8_t kParamPacket = 2;
constexpr std::uint8_t kParamStamp = 3;

// The Opus bit rate of a capacity value.
std::uint32_t QualityStep(std::uint32_t capacity)
{
    // The lower bound belongs to the higher step: the initial capacity of 350 gives 32000, 750
    // already gives 62500, and 2000 gives 125000.
    if (capacity < 750)
    {
        return 32000;
    }
    if (capacity < 2000)
    {
        return 62500;
    }
    return 125000;
}

}  // namespace

// --- The server thread.

void CRemoteAudioSender::UpdateServerThread()
{
    bool wanted = false;
    bool running = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        wanted = m_started && (m_controlSubscribers > 0 || m_listenerCount > 0);
        running = m_threadRunning;
    }
    // Decided on copies taken under the mutex: the start and stop methods lock it themselves, and
    // a std::mutex cannot be locked twice by one thread.
    if (wanted && !running)
    {
        StartAudioServerThread();
    }
    else if (running && !wanted)
    {
        StopAudioServerThread();
    }
}

void CRemoteAudioSender::StartAudioServerThread()
{
    std::shared_ptr<klhelper::CThread> thread;
    std::shared_ptr<klhelper::CThread> ended;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Checked again because UpdateServerThread released the mutex before calling; another
        // caller may have started a thread in between.
        if (m_serverThread && m_threadRunning)
        {
            klhelper::Log(L"RA: StartAudioServerThread not performed, already a thread running",
                          klhelper::LogLevelWarning);
            return;
        }
        // A thread that ended on its own is joined below, outside the mutex.
        ended = std::move(m_serverThread);
        // A strong pointer here would form a cycle, sender to thread to sender. The thread takes
        // ownership only while ServerThread runs.
        const std::weak_ptr<CRemoteAudioSender> weak = weak_from_this();
        m_serverThread = std::make_shared<klhelper::CThread>(
            [weak]
            {
                if (const auto sender = weak.lock())
                {
                    sender->ServerThread();
                }
            });
        // Must be true before the thread starts, since the loop leaves at its first check when it
        // finds the flag cleared.
        m_threadRunning = true;
        thread = m_serverThread;
    }
    // A thread that ended for want of a socket clears the running flag before it sends its
    // unregistration, so it may still be busy here. Waiting lets it finish before the new loop
    // begins.
    if (ended && !ended->IsOwnThread())
    {
        ended->Join();
    }
    thread->Start();
}

void CRemoteAudioSender::StopAudioServerThread()
{
    std::shared_ptr<klhelper::CThread> thread;
    bool wasRunning = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Moving the pointer out under the mutex leaves the join to one caller; a second stop
        // finds no thread and a cleared flag, and does nothing.
        thread = std::move(m_serverThread);
        wasRunning = m_threadRunning;
        m_threadRunning = false;
    }
    if (wasRunning)
    {
        if (m_captureProcessor)
        {
            m_captureProcessor->Stop();
        }
        klhelper::Log(L"RA: RemoteAudioSender stopping...", klhelper::LogLevelInfo);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_dataStreamClosed = true;
        }
        CloseDataStream();
    }
    // The thread itself may end the sender (its last owner let go during a
    // pass): it cannot wait for itself, and its CThread hands it over.
    if (thread && !thread->IsOwnThread())
    {
        thread->Join();
    }
}

void CRemoteAudioSender::ServerThread()
{
    // The system keeps 15 characters of a thread's name; the log has it whole.
    pthread_setname_np(pthread_self(), "RemoteAudioSend");
    klhelper::LogThreadName(L"RemoteAudioSender");
    // Held for the whole run, so the session object cannot disappear between passes.
    const auto session = m_session.lock();
    if (!session || !m_captureProcessor)
    {
        return;
    }
    if (!m_captureProcessor->Start())
    {
        klhelper::Log(L"RA: RemoteAudioSender unable to start audio processor",
                      klhelper::LogLevelInfo);
        std::lock_guard<std::mutex> lock(m_mutex);
        // With this cleared, UpdateServerThread no longer wants a thread, so a later subscriber
        // change does not retry the failed capture by itself.
        m_started = false;
        // Nothing runs any more: a later start makes a new thread.
        m_threadRunning = false;
        return;
    }
    // Counts per thread run: it is raised before use, so the first packet carries 1. A pause does
    // not reset it, a new thread does.
    std::uint32_t sequence = 0;
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_threadRunning)
            {
                break;
            }
        }
        // Fetched anew on each pass, so a socket that is dropped or disabled ends the loop at the
        // next pass.
        const auto socket = session->GetPseudoSocket();
        if (!socket || !socket->IsEnabled())
        {
            EndWithoutSocket();
            break;
        }
        std::shared_ptr<CEncodedAudioData> packet;
        std::int64_t stamp = 0;
        const int result = m_captureProcessor->ProcessAudio(kFramesPerPacket, packet, stamp);
        bool closed = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A stop closes the stream after it cleared the running flag: a
            // packet read while it stopped the capture is dropped, or it would
            // register a stream for a sender that no longer sends.
            if (!m_threadRunning)
            {
                break;
            }
            // Copied because the registration and sends that depend on it happen after the mutex
            // is released.
            closed = m_dataStreamClosed;
        }
        PassCaptureResult(result, closed, packet, stamp, sequence);
    }
    klhelper::Log(L"RA: RemoteAudioSender stopped", klhelper::LogLevelInfo);
}

void CRemoteAudioSender::EndWithoutSocket()
{
    // The thread ends on its own: it withdraws what it announced,
    // so that a later start begins afresh.
    // The stream is given up in the same step as the thread's
    // running flag: whoever sees the thread ended sees no stream.
    m_captureProcessor->Stop();
    std::uint32_t id = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        id = TakeDataStreamLocked();
        m_threadRunning = false;
        m_dataStreamClosed = true;
    }
    if (id != 0)
    {
        SendStreamUnregistration(id);
    }
}

// Acts on changes, not on states. With the stream closed, a first packet registers it, clears the
// flag and is sent; the next packet is just sent. A first pause sets the flag and withdraws the
// stream, further pauses find it closed and do nothing, and the packet after them registers again.
// ResultNothing leaves everything as it is.
void CRemoteAudioSender::PassCaptureResult(int result, bool closed,
                                           const std::shared_ptr<CEncodedAudioData>& packet,
                                           std::int64_t stamp, std::uint32_t& sequence)
{
    if (result == IRemoteAudioCaptureProcessor::ResultPacket)
    {
        if (closed)
        {
            RegisterDataStream();
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_dataStreamClosed = false;
        }
        SendPacket(packet, stamp, ++sequence);
    }
    else if (result == IRemoteAudioCaptureProcessor::ResultPaused)
    {
        if (!closed)
        {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_dataStreamClosed = true;
            }
            // The stream is withdrawn while the capture pauses.
            CloseDataStream();
        }
    }
    else if (result != IRemoteAudioCaptureProcessor::ResultNothing && !closed)
    {
        SendPacket(packet, stamp, ++sequence);
    }
}

// Listeners get the command before the checks for subscribers and backlog, so a recorder also
// hears packets that are not sent to the partner. Such a packet has used up its sequence number,
// so the partner sees a gap.
void CRemoteAudioSender::SendPacket(const std::shared_ptr<CEncodedAudioData>& packet,
                                    std::int64_t stamp, std::uint32_t sequence)
{
    std::uint32_t streamID = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        streamID = m_dataStreamID;
    }
    auto command = std::make_shared<BCommand>(kAudioDataCommand, kSessionCommandClass, nullptr);
    command->AddParamUInt(BCommand::kParamStreamType, streamID);
    command->AddParamUInt(kParamSequence, sequence);
    packet->WriteToCommand(*command, kParamPacket);
    klhelper::AddParamUInt64(*command, kParamStamp, static_cast<std::uint64_t>(stamp));
    Publish(command);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Drops sound instead of queueing it when confirmations lag: with 20 sent and 4 completed,
        // 16 are open and this packet is skipped; one more completion lets the next through. The
        // unsigned difference stays right when the counters wrap around.
        if (m_dataSubscribers.empty() || m_sentCount - m_completedCount >= kMostUnconfirmed)
        {
            return;
        }
        // Counted in the same locked step as the check and before the send, so a quick answer
        // cannot raise the completed count past the sent count.
        ++m_sentCount;
    }
    const auto session = m_session.lock();
    const auto socket = session ? session->GetPseudoSocket() : nullptr;
    if (!socket)
    {
        return;
    }
    const std::weak_ptr<CRemoteAudioSender> weak = weak_from_this();
    // The published command is shared with the listeners, so the send works on its own copy.
    BCommand copy(*command);
    socket->Send(
        copy, kDataSendFlags, kSendDestination,
        [weak](const BCommand&, klshared::ISettingsIpcEndpoint::ResponseResult result)
        {
            if (const auto sender = weak.lock())
            {
                sender->OnDataSent(static_cast<int>(result));
            }
        },
        kDataSendTimeoutSeconds);
}

void CRemoteAudioSender::OnDataSent(int result)
{
    // Only answered and timed-out commands count as no longer in flight.
    if (result == 0 || result == 1)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_completedCount;
    }
}

// --- Quality.

void CRemoteAudioSender::UpdateQualityByCapacity()
{
    std::uint32_t capacity = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_automaticQuality)
        {
            return;
        }
        capacity = m_capacity;
    }
    const std::uint32_t step = QualityStep(capacity);
    // Compares steps, not capacities: a move from 800 to 1500 stays at 62500 and leaves the
    // streams alone.
    if (m_captureProcessor && step != m_captureProcessor->GetBitrate())
    {
        klhelper::Log(klhelper::LogFormat(L"RA: Change quality by capacity (%1%)") % capacity,
                      klhelper::LogLevelInfo);
        SetAudioQuality(step);
    }
}

bool CRemoteAudioSender::SetAudioQuality(std::uint32_t bitRate)
{
    if (!m_captureProcessor)
    {
        return false;
    }
    klhelper::Log(klhelper::LogFormat(L"RA: Audio quality set to %1%") % bitRate,
                  klhelper::LogLevelInfo);
    // An unchanged bit rate counts as success and returns before the control stream is touched, so
    // its subscribers notice nothing.
    if (bitRate == m_captureProcessor->GetBitrate())
    {
        return true;
    }
    // Subscribers of this stream hold the init command of the old bit rate, so it is closed before
    // the encoder changes.
    CloseControlStream();
    auto init = std::make_shared<BCommand>(kInitCommand, kSessionCommandClass, nullptr);
    init->AddParamUInt(BCommand::kParamRouting, 1);
    const bool result = m_captureProcessor->SetQuality(bitRate, init);
    if (result)
    {
        init->AddParamUInt(kParamFramesPerPacket, kFramesPerPacket);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Stored before the new control stream is created, so that its subscribers are served
            // the init command matching the new bit rate.
            m_initCommand = init;
        }
        Publish(init);
        CreateControlStream();
        // Replacing the control stream can change who subscribes, so the need for the thread is
        // judged again.
        UpdateServerThread();
    }
    return result;
}

}  // namespace klmultimedia
