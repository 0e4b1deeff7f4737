#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <filesystem>

#include "datatransfer/filesharing/FSFileInfo.h"

namespace kldatatransceiver
{
namespace CloudStorage
{

struct CloudFileInfo;

// A cloud file offered in the session: its name, size, download address
// (its file ID), owner, and on this computer its local path and state. Read
// and changed on the main thread only (the downloads report to the main
// thread before they touch it).
class CloudStorageFileInfo : public FileSharing::FSFileInfo
{
public:
    // A new id, state 1, no local path.
    CloudStorageFileInfo(const std::wstring& fileName, std::uint64_t size,
                         const std::wstring& fileId, const klhelper::ParticipantIdentifier& owner);
    CloudStorageFileInfo(const CloudStorageFileInfo& other) = default;

    std::wstring GetName() const override { return m_fileName; }
    std::uint64_t GetSize() const override { return m_size; }
    klhelper::ParticipantIdentifier GetOwner() const override { return m_owner; }
    std::uint32_t GetState() const override { return m_state; }
    // The folder: the parent of the local file path.
    std::string GetLocalPath() const override;
    std::string GetLocalFilePath() const override { return m_localFilePath.string(); }
    bool IsDirectory() const override { return false; }

    const std::wstring& GetFileId() const { return m_fileId; }
    void SetLocalFilePath(const std::filesystem::path& path) { m_localFilePath = path; }
    void SetState(std::uint32_t state) { m_state = state; }

private:
    std::wstring m_fileName;
    std::uint64_t m_size;
    std::wstring m_fileId;
    std::filesystem::path m_localFilePath;
    std::uint32_t m_state = FileSharing::FSFileStateOffered;
    klhelper::ParticipantIdentifier m_owner;
};

// Same download URL, owner, size and name, compared exactly in this order.
bool CloudFileInfoMatches(const CloudStorageFileInfo& file, const CloudFileInfo& info);

}  // namespace CloudStorage
}  // namespace kldatatransceiver
