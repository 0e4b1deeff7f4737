#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "datatransfer/clipboard/IClipboardController.h"

namespace klplatform
{
class MainLoop;
class Pasteboard;
}  // namespace klplatform

namespace kldatatransceiver
{

class ParticipantOptionsClipboard;

// Reads and writes the pasteboard's plain text for partners without the
// extended clipboard, and remembers the last text read or written (so that
// a text that came back is not written again). Text travels with CR LF line
// ends; the pasteboard holds LF. Reads run on the calling thread, writes are
// posted to the main loop. Any thread.
class LegacyClipboardImpl
{
public:
    virtual ~LegacyClipboardImpl() = default;
    virtual std::wstring GetText() = 0;
    virtual void SetText(const std::wstring& text) = 0;

    std::wstring GetLastText() const;
    // An empty text leaves the last text as it is.
    void SetLastText(const std::wstring& text);

private:
    mutable std::mutex m_mutex;
    std::wstring m_lastText;
};

// The implementation over this system's pasteboard.
class LegacyClipboardImplPasteboard : public LegacyClipboardImpl
{
public:
    LegacyClipboardImplPasteboard(klplatform::Pasteboard& pasteboard, klplatform::MainLoop* loop)
        : m_pasteboard(pasteboard), m_loop(loop)
    {
    }
    std::wstring GetText() override;
    void SetText(const std::wstring& text) override;

private:
    klplatform::Pasteboard& m_pasteboard;
    klplatform::MainLoop* const m_loop;
};

class LegacyClipboard
{
public:
    // `loop` takes the pasteboard writes (the process's loop when null).
    LegacyClipboard(klplatform::Pasteboard& pasteboard, klplatform::MainLoop* loop);
    virtual ~LegacyClipboard() = default;

    std::wstring GetText();
    void SetText(const std::wstring& text);
    std::wstring GetLastText() const;

private:
    std::shared_ptr<LegacyClipboardImpl> m_impl;
};

// The clipboard instance of a participant without the extended clipboard:
// it sends the pasteboard's text in command 11, parameter 0, once per
// different text. Called on the controller thread.
class DataTransceiverInstanceLegacyClipboard : public IDataTransceiverInstanceClipboard
{
public:
    explicit DataTransceiverInstanceLegacyClipboard(
        std::shared_ptr<ParticipantOptionsClipboard> options);

    klhelper::ParticipantIdentifier GetParticipantIdentifier() const override;
    bool SendClipboardContent(const std::shared_ptr<ClipboardSnapshot>& snapshot,
                              const std::shared_ptr<ClipboardContent>& content,
                              const klhelper::ParticipantIdentifier& source,
                              const std::wstring& text) override;
    bool Start() override { return true; }
    bool IsBusy() const override { return false; }
    bool IsSnapshotInUse(ClipboardSnapshotID) const override { return false; }
    void ProcessCommand(const std::shared_ptr<klhelper::BCommand>&) override {}
    void ReceivedClipboardContent(const std::shared_ptr<ClipboardContent>&) override {}
    bool AllowsCommonFormats() const override { return false; }
    bool AllowsFiles() const override { return true; }
    void Stop() override {}

private:
    const std::shared_ptr<ParticipantOptionsClipboard> m_options;
    std::mutex m_mutex;
    std::wstring m_lastSentText;
};

}  // namespace kldatatransceiver
