#pragma once

#include <cstdint>
#include <string>

#include "datatransfer/filesharing/FSFileInfo.h"
#include "datatransfer/transceiver/LegacyFileInfo.h"

namespace kldatatransceiver
{
namespace FileSharing
{

// The record of a file that travels through the file box: the box's
// description plus what only this computer knows (the local folder and the
// state). The file-box controller keeps one per file and hands out copies,
// which keep the id. Main thread only; no lock.
class FileInfoWrapper : public FSFileInfo
{
public:
    // A new id, state 1, no local folder.
    explicit FileInfoWrapper(const LegacyFileInfo& description);
    FileInfoWrapper(const FileInfoWrapper& other) = default;

    std::wstring GetName() const override { return m_description.GetName(); }
    std::uint64_t GetSize() const override { return m_description.GetSize(); }
    klhelper::ParticipantIdentifier GetOwner() const override { return m_description.GetOwner(); }
    std::uint32_t GetState() const override { return m_state; }
    std::string GetLocalPath() const override { return m_localFolder; }
    // Just the name while the folder is empty.
    std::string GetLocalFilePath() const override;
    bool IsDirectory() const override { return m_description.IsDirectory(); }

    // The id the file box uses for the file in its commands and events.
    std::uint32_t GetDataTransceiverFileId() const { return m_description.GetId(); }
    const LegacyFileInfo& GetDescription() const { return m_description; }
    void SetState(std::uint32_t state) { m_state = state; }
    // The description's fields; id, state and local folder stay.
    void UpdateFrom(const LegacyFileInfo& description) { m_description = description; }
    void SetLocalPath(const std::string& folder);

private:
    LegacyFileInfo m_description;
    std::string m_localFolder;
    std::uint32_t m_state = FSFileStateOffered;
};

}  // namespace FileSharing
}  // namespace kldatatransceiver
