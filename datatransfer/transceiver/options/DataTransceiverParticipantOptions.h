#pragma once

#include <memory>

#include "datatransfer/filetransfer/ParticipantOptionsClassicalFileTransfer.h"
#include "datatransfer/transceiver/options/ParticipantOptionsClipboard.h"

namespace kldatatransceiver
{

// The options of one participant in the manager's map: the clipboard and the
// classic file-transfer options, both over the same session options.
class DataTransceiverParticipantOptions
{
public:
    explicit DataTransceiverParticipantOptions(
        const std::shared_ptr<DataTransceiverSessionOptions>& sessionOptions)
        : m_clipboard(std::make_shared<ParticipantOptionsClipboard>(sessionOptions)),
          m_classicalFileTransfer(
              std::make_shared<ParticipantOptionsClassicalFileTransfer>(sessionOptions))
    {
    }

    const std::shared_ptr<ParticipantOptionsClipboard>& GetClipboardOptions() const
    {
        return m_clipboard;
    }
    const std::shared_ptr<ParticipantOptionsClassicalFileTransfer>&
    GetClassicalFileTransferOptions() const
    {
        return m_classicalFileTransfer;
    }

private:
    const std::shared_ptr<ParticipantOptionsClipboard> m_clipboard;
    const std::shared_ptr<ParticipantOptionsClassicalFileTransfer> m_classicalFileTransfer;
};

}  // namespace kldatatransceiver
