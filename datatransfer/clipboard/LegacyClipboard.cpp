/*
 * Exchanges plain text with partners that lack the extended clipboard. LegacyClipboard forwards to
 * an implementation over the pasteboard, which converts line ends and records the last text in its
 * base class under a mutex. The participant instance works apart from it: it is handed the text to
 * send and keeps its own record of what it sent last.
 */
#include "datatransfer/clipboard/LegacyClipboard.h"

#include "app/ui/TextOperations.h"
#include "core/logging/Logging.h"
#include "core/text/PasteboardText.h"
#include "core/wire/BCommand.h"
#include "datatransfer/clipboard/ClipboardCommand.h"
#include "datatransfer/transceiver/options/ParticipantOptionsClipboard.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/pasteboard/Pasteboard.h"
#include "session/channel/CPseudoSocket.h"

namespace kldatatransceiver
{

std::wstring LegacyClipboardImpl::GetLastText() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastText;
}

void LegacyClipboardImpl::SetLastText(const std::wstring& text)
{
    if (text.empty())
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastText = text;
}

// Line ends are converted on the way out, so LF text "a\nb" is returned as "a\r\nb".
std::wstring LegacyClipboardImplPasteboard::GetText()
{
    std::wstring text;
    {
        // The pasteboard is locked only for the read and released before SetLastText takes its own
        // mutex, so the two locks are never held together here.
        std::lock_guard<std::recursive_mutex> lock(m_pasteboard.Lock());
        text = klui::StringByReplacingUnixNewlinesWithWindowsNewLines(
            klhelper::PasteboardString(m_pasteboard));
    }
    SetLastText(text);
    return text;
}

void LegacyClipboardImplPasteboard::SetText(const std::wstring& text)
{
    const std::wstring unix = klui::StringByReplacingWindowsNewlinesWithUnixNewlines(text);
    // The text is recorded before the write is posted, so GetLastText already knows it while the
    // write still waits in the loop.
    SetLastText(unix);
    klplatform::MainLoop& loop = m_loop ? *m_loop : klplatform::MainLoop::Instance();
    klplatform::Pasteboard* pasteboard = &m_pasteboard;
    // The write runs later and may outlive this object, so it captures the text by value and the
    // pasteboard by plain pointer. The pasteboard must live until the loop has run it.
    loop.Post([pasteboard, unix]() { klhelper::CopyTextToPasteboard(*pasteboard, unix); });
}

LegacyClipboard::LegacyClipboard(klplatform::Pasteboard& pasteboard, klplatform::MainLoop* loop)
    : m_impl(std::make_shared<LegacyClipboardImplPasteboard>(pasteboard, loop))
{
}

std::wstring LegacyClipboard::GetText()
{
    return m_impl ? m_impl->GetText() : std::wstring();
}

void LegacyClipboard::SetText(const std::wstring& text)
{
    if (m_impl)
    {
        m_impl->SetText(text);
    }
}

std::wstring LegacyClipboard::GetLastText() const
{
    return m_impl ? m_impl->GetLastText() : std::wstring();
}

DataTransceiverInstanceLegacyClipboard::DataTransceiverInstanceLegacyClipboard(
    std::shared_ptr<ParticipantOptionsClipboard> options)
    : m_options(std::move(options))
{
}

klhelper::ParticipantIdentifier DataTransceiverInstanceLegacyClipboard::GetParticipantIdentifier()
    const
{
    return m_options ? m_options->GetParticipantIdentifier() : klhelper::ParticipantIdentifier();
}

bool DataTransceiverInstanceLegacyClipboard::SendClipboardContent(
    const std::shared_ptr<ClipboardSnapshot>&, const std::shared_ptr<ClipboardContent>&,
    const klhelper::ParticipantIdentifier&, const std::wstring& text)
{
    // Empty text is not sent, so clearing this side's text does not clear the partner's.
    if (!m_options || text.empty())
    {
        return false;
    }
    const auto socket = m_options->GetPseudoSocket();
    if (!socket)
    {
        return false;
    }
    // Held over the comparison, the send and the update, so two calls with the same text cannot
    // both send it.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the text sent last is compared: of "A", "A", "B", "A" the second is skipped and the
    // other three go out.
    if (text == m_lastSentText)
    {
        return false;
    }
    const auto participant = m_options->GetParticipantIdentifier();
    klhelper::Log(klhelper::LogFormat(
                      L"DataTransceiverInstanceLegacyClipboard::SendClipboardContent: Sending to "
                      L"%1%") %
                      participant.ToInt64(),
                  klhelper::LogLevelVerbose);
    klhelper::BCommand command(ClipboardCommand::kType, participant);
    command.AddParam(ClipboardCommand::kParamLegacyText, text);
    socket->Send(command, ClipboardCommand::kChannelFlags, ClipboardCommand::kDestinationMask,
                 nullptr, 0);
    m_lastSentText = text;
    return true;
}

}  // namespace kldatatransceiver
