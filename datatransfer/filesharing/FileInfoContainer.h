#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <filesystem>

#include "datatransfer/filesharing/FSFileInfo.h"

namespace kldatatransceiver
{
namespace FileSharing
{

class IFileShareController;

// The handle the file-share widget keeps for each file it shows: the file's
// record as last obtained and the controller that offers it, whichever
// controller that is. Every action of the widget's item goes through it.
// Without a record it answers the neutral values; a container whose
// controller is gone keeps answering from its last record. Main thread
// only; no lock.
class FileInfoContainer
{
public:
    FileInfoContainer(const std::shared_ptr<FSFileInfo>& record,
                      const std::weak_ptr<IFileShareController>& controller);

    std::uint32_t GetId() const;
    std::wstring GetName() const;
    std::uint64_t GetSize() const;
    std::uint32_t GetState() const;
    std::string GetLocalPath() const;
    std::string GetLocalFilePath() const;
    bool IsDirectory() const;
    std::wstring GetOwnerName() const;
    // 100 when downloaded, the controller's value while downloading, else 0.
    std::uint32_t GetProgress() const;
    std::shared_ptr<FileInfoOptions> GetOptions() const;

    // Replaces the record with the controller's current one, which is empty
    // when the file is gone or hidden.
    void Refresh();
    void Remove();
    void Download(const std::filesystem::path& folder, bool overwrite);
    void Cancel();

private:
    std::shared_ptr<FSFileInfo> m_record;
    const std::weak_ptr<IFileShareController> m_controller;
};

}  // namespace FileSharing
}  // namespace kldatatransceiver
