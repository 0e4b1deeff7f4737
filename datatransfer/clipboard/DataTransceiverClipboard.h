#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "core/identity/ParticipantIdentifier.h"
#include "datatransfer/clipboard/IClipboardController.h"
#include "datatransfer/transceiver/transmission/DataTransceiverInstancePrivateStream.h"

namespace klhelper
{
class BCommand;
}
namespace klclientbase
{
class RCAccessControl;
}

namespace kldatatransceiver
{

class ClipboardSink;
class ClipboardSource;
class ParticipantOptionsClipboard;

// The clipboard instance of a participant that speaks the extended
// clipboard: announces this side's clipboard descriptions (command 11) and
// serves and fetches the data of single formats over a private stream.
// The source and sink exist from the stream's registration on; until then
// nothing is announced. Announcements come on the controller thread,
// commands on the session's command thread.
class DataTransceiverInstanceClipboard : public IDataTransceiverInstanceClipboard,
                                         public DataTransceiverInstancePrivateStream
{
public:
    DataTransceiverInstanceClipboard(std::shared_ptr<ParticipantOptionsClipboard> options,
                                     klplatform::Pasteboard& pasteboard);

    klhelper::ParticipantIdentifier GetParticipantIdentifier() const override;
    bool SendClipboardContent(const std::shared_ptr<ClipboardSnapshot>& snapshot,
                              const std::shared_ptr<ClipboardContent>& content,
                              const klhelper::ParticipantIdentifier& source,
                              const std::wstring& text) override;
    bool Start() override;
    bool IsBusy() const override;
    bool IsSnapshotInUse(ClipboardSnapshotID snapshotId) const override;
    void ProcessCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void ReceivedClipboardContent(const std::shared_ptr<ClipboardContent>& content) override;
    bool AllowsCommonFormats() const override;
    bool AllowsFiles() const override;
    void Stop() override;
    void ReceivedStreamCommand(const std::shared_ptr<klhelper::BCommand>& command) override;

protected:
    void CreateEndpoints() override;

private:
    std::shared_ptr<ClipboardSource> ClipboardSourceOf() const;
    std::shared_ptr<ClipboardSink> ClipboardSinkOf() const;

    const std::shared_ptr<ParticipantOptionsClipboard> m_clipboardOptions;
    klplatform::Pasteboard& m_pasteboard;
};

// The clipboard feature of one session: decides which participants
// exchange clipboards with this side, keeps one instance for each
// (extended or legacy text), registers them with the process-wide
// controller and takes the partners' clipboard commands. The session's
// command thread calls it; its recursive mutex guards the instances and is
// taken before the controller's recipients mutex.
class DataTransceiverClipboard
{
public:
    // The process-wide controller.
    DataTransceiverClipboard();
    // Tests give a controller of their own (released by the caller).
    explicit DataTransceiverClipboard(std::shared_ptr<IClipboardController> controller);
    virtual ~DataTransceiverClipboard();
    DataTransceiverClipboard(const DataTransceiverClipboard&) = delete;
    DataTransceiverClipboard& operator=(const DataTransceiverClipboard&) = delete;

    virtual void AddParticipant(const std::shared_ptr<ParticipantOptionsClipboard>& options,
                                const klclientbase::RCAccessControl& access);
    virtual void RemoveParticipant(const klhelper::ParticipantIdentifier& participant);
    // Every command 11 of the session.
    virtual void ReceivedClipboard(const std::shared_ptr<klhelper::BCommand>& command);
    // Every chunks command (63) routed to the clipboard.
    virtual void ProcessCommand(const std::shared_ptr<klhelper::BCommand>& command);

    std::shared_ptr<IDataTransceiverInstanceClipboard> GetInstance(
        const klhelper::ParticipantIdentifier& participant) const;
    bool HasInstance(const klhelper::ParticipantIdentifier& participant) const
    {
        return GetInstance(participant) != nullptr;
    }

private:
    bool IsClipboardAllowed(const ParticipantOptionsClipboard& options,
                            const klclientbase::RCAccessControl& access) const;
    // The extended form for the partner of a two-party remote-control
    // session that speaks it, else the text form; undecided while the
    // session's participant manager does not list the partner (the
    // participant is added again when the list changes).
    enum class ClipboardForm
    {
        Extended,
        Legacy,
        Undecided,
    };
    ClipboardForm ChooseClipboardForm(const ParticipantOptionsClipboard& options) const;

    mutable std::recursive_mutex m_mutex;
    std::map<klhelper::ParticipantIdentifier, std::shared_ptr<IDataTransceiverInstanceClipboard>>
        m_instances;
    const std::shared_ptr<IClipboardController> m_controller;
    const bool m_processWide;
};

// The user settings "ClipboardSync" and "ClipboardSyncExtended" (on unless
// set off).
bool IsClipboardSyncOn();
bool IsExtendedClipboardSyncOn();

}  // namespace kldatatransceiver
