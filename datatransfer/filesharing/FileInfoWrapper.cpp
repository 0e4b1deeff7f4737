#include "datatransfer/filesharing/FileInfoWrapper.h"

#include "core/text/TextConversion.h"
#include "platform/files/PathComponents.h"

namespace kldatatransceiver
{
namespace FileSharing
{

FileInfoWrapper::FileInfoWrapper(const LegacyFileInfo& description) : m_description(description) {}

std::string FileInfoWrapper::GetLocalFilePath() const
{
    const std::string name = klhelper::WStringToUtf8(m_description.GetName());
    if (m_localFolder.empty())
    {
        return name;
    }
    return klplatform::AppendPathComponent(m_localFolder, name);
}

void FileInfoWrapper::SetLocalPath(const std::string& folder)
{
    // Through the wide form and back, which leaves valid UTF-8 as it is.
    m_localFolder = klhelper::WStringToUtf8(klhelper::Utf8ToWString(folder));
}

}  // namespace FileSharing
}  // namespace kldatatransceiver
