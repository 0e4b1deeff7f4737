#include "datatransfer/cloudstorage/CloudStorageFileInfo.h"

#include "datatransfer/cloudstorage/CloudFileInfo.h"

namespace kldatatransceiver
{
namespace CloudStorage
{

CloudStorageFileInfo::CloudStorageFileInfo(const std::wstring& fileName, std::uint64_t size,
                                           const std::wstring& fileId,
                                           const klhelper::ParticipantIdentifier& owner)
    : m_fileName(fileName), m_size(size), m_fileId(fileId), m_owner(owner)
{
}

std::string CloudStorageFileInfo::GetLocalPath() const
{
    return m_localFilePath.parent_path().string();
}

bool CloudFileInfoMatches(const CloudStorageFileInfo& file, const CloudFileInfo& info)
{
    return file.GetFileId() == info.downloadUrl && file.GetOwner() == info.owner &&
           file.GetSize() == info.size && file.GetName() == info.fileName;
}

}  // namespace CloudStorage
}  // namespace kldatatransceiver
