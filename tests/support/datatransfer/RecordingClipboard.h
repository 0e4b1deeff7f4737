#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "datatransfer/clipboard/ClipboardController.h"
#include "datatransfer/clipboard/DataTransceiverClipboard.h"
#include "datatransfer/transceiver/DataTransceiverManager.h"
#include "datatransfer/transceiver/options/ParticipantOptionsClipboard.h"
#include "platform/application/pasteboard/Pasteboard.h"

namespace kltest
{

// A session's clipboard feature that records what the manager hands it
// ("ReceivedClipboard 11", "ProcessCommand 63", "AddParticipant <id>",
// "RemoveParticipant <id>") and does nothing else, over a controller of its
// own that is never started.
class RecordingClipboard : public kldatatransceiver::DataTransceiverClipboard
{
public:
    RecordingClipboard()
        : DataTransceiverClipboard(std::make_shared<kldatatransceiver::ClipboardController>(
              std::make_shared<klplatform::Pasteboard>()))
    {
    }

    void AddParticipant(
        const std::shared_ptr<kldatatransceiver::ParticipantOptionsClipboard>& options,
        const klclientbase::RCAccessControl&) override
    {
        if (options)
        {
            Record(L"AddParticipant " +
                   std::to_wstring(options->GetParticipantIdentifier().ToInt64()));
        }
    }
    void RemoveParticipant(const klhelper::ParticipantIdentifier& participant) override
    {
        Record(L"RemoveParticipant " + std::to_wstring(participant.ToInt64()));
    }
    void ReceivedClipboard(const std::shared_ptr<klhelper::BCommand>& command) override
    {
        Record(L"ReceivedClipboard " + std::to_wstring(command->GetCommandType()));
    }
    void ProcessCommand(const std::shared_ptr<klhelper::BCommand>& command) override
    {
        Record(L"ProcessCommand " + std::to_wstring(command->GetCommandType()));
    }

    std::vector<std::wstring> GetCalls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // Whether the participant is a recipient after the calls so far.
    bool HasRecipient(const klhelper::ParticipantIdentifier& participant) const
    {
        const std::wstring id = std::to_wstring(participant.ToInt64());
        bool added = false;
        for (const auto& call : GetCalls())
        {
            if (call == L"AddParticipant " + id)
            {
                added = true;
            }
            else if (call == L"RemoveParticipant " + id)
            {
                added = false;
            }
        }
        return added;
    }

private:
    void Record(std::wstring call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
    }

    mutable std::mutex m_mutex;
    std::vector<std::wstring> m_calls;
};

// Installs RecordingClipboard as the clipboard of the managers made while
// it lives.
class RecordingClipboardMaker
{
public:
    RecordingClipboardMaker()
    {
        kldatatransceiver::DataTransceiverManager::SetClipboardMaker(
            [] { return std::make_shared<RecordingClipboard>(); });
    }
    ~RecordingClipboardMaker() { kldatatransceiver::DataTransceiverManager::SetClipboardMaker({}); }

    static std::shared_ptr<RecordingClipboard> Of(
        const std::shared_ptr<kldatatransceiver::DataTransceiverClipboard>& clipboard)
    {
        return std::dynamic_pointer_cast<RecordingClipboard>(clipboard);
    }
};

}  // namespace kltest
