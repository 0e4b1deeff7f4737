#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "datatransfer/clipboard/ClipboardSnapshot.h"

namespace kldatatransceiver
{

class ITransmissionData;
class PasteboardFileInformation;

// The snapshot's part over this system's pasteboard: reads the types and
// their sizes under the pasteboard's lock, recognises a partner's content
// by the private type, and makes the data stream of a requested format.
class ClipboardSnapshotImplPasteboard : public ClipboardSnapshotImpl
{
public:
    explicit ClipboardSnapshotImplPasteboard(klplatform::Pasteboard& pasteboard)
        : m_pasteboard(pasteboard)
    {
    }

    bool SnapshotInit(ClipboardSnapshotID& snapshotId) override;
    bool SnapshotIsProvidedData(ClipboardSnapshotID snapshotId,
                                klhelper::ParticipantIdentifier& participant) override;
    void SnapshotCreate(ClipboardSnapshotID snapshotId,
                        const ClipboardControllerWeakPtr& controller, std::uint32_t value,
                        bool includeCommonFormats, bool includeFiles,
                        const klhelper::ParticipantIdentifier& participant) override;
    void SnapshotProvideData(ClipboardSnapshotID snapshotId, std::uint32_t position,
                             std::uint32_t index,
                             const std::weak_ptr<ClipboardSnapshot>& snapshot) override;
    void SnapshotTransmit(ClipboardSnapshotID snapshotId, std::uint32_t position,
                          std::uint32_t index, bool dumpToFile,
                          const std::shared_ptr<Transmitter>& transmitter) override;

    std::shared_ptr<ClipboardContent> GetContent() const;

private:
    // Whether the private type is offered; `information` holds its content
    // when it could be read.
    bool ReadPrivateInformation(ClipboardInformation& information);
    std::shared_ptr<ClipboardContentRow> RowAt(std::uint32_t position) const;
    // The data stream of one requested type; null when there is none. The
    // file contents are given once: a later request gets null.
    std::shared_ptr<ITransmissionData> FileListStream(const std::wstring& type);
    std::shared_ptr<ITransmissionData> FileContentsStream(const std::wstring& type);
    std::shared_ptr<ITransmissionData> PasteboardDataStream(const std::wstring& type,
                                                            bool isCommon);

    klplatform::Pasteboard& m_pasteboard;
    mutable std::mutex m_mutex;
    bool m_fileContentsProvided = false;
    std::shared_ptr<ClipboardContent> m_content;
    std::vector<std::shared_ptr<PasteboardFileInformation>> m_fileList;
};

}  // namespace kldatatransceiver
