#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <filesystem>

#include "core/threads/SignalConnectionDeclarations.h"
#include "datatransfer/filesharing/FSFileInfo.h"

namespace klshared
{
class CConnectParam;
}

namespace kldatatransceiver
{
namespace FileSharing
{

// The interface of a session's file-share controllers (local files through
// the file box, cloud files): what the file-share widget lists and does.
// Operations that need the session lock the weak connect parameters first
// and answer the neutral value when the session is gone.
//
// The limit of GetMaxFileCount applies to all files of a session together:
// every controller answers the process-wide file-count signal for its own
// session, and GetSharedFileCount sums the answers.
class IFileShareController
{
public:
    using FileInfoList = std::vector<std::shared_ptr<FSFileInfo>>;
    using FileCountSlot = std::function<int(int sessionId)>;

    virtual ~IFileShareController() = default;

    // The files the local participant may see.
    virtual FileInfoList GetFileInfos() = 0;
    // Empty when unknown or not visible.
    virtual std::shared_ptr<FSFileInfo> GetFileInfo(std::uint32_t fileId) = 0;
    // Percent, 0 to 100.
    virtual std::uint32_t GetProgress(std::uint32_t fileId) = 0;
    virtual std::wstring GetOwnerName(const klhelper::ParticipantIdentifier& owner) = 0;
    virtual FileInfoOptions GetFileInfoOptions(std::uint32_t fileId) = 0;
    virtual int GetMaxFileCount() const;
    // The files of the session known to all controllers together.
    virtual int GetSharedFileCount(int sessionId) const;
    virtual void StopSharing(std::uint32_t fileId) = 0;
    virtual void DoStartDownload(std::uint32_t fileId, const std::filesystem::path& folder,
                                 bool overwrite) = 0;
    virtual void CancelDownload(std::uint32_t fileId) = 0;

    // Sums the answers of every connected slot (0 without any).
    static int SumFileCount(int sessionId);

protected:
    static constexpr int kMaxFileCount = 10;

    // The connection ends with the returned object.
    static boost::signals2::scoped_connection ConnectFileCount(const FileCountSlot& slot);

    std::shared_ptr<klshared::CConnectParam> LockConnectParam() const
    {
        return m_connectParam.lock();
    }

    std::weak_ptr<klshared::CConnectParam> m_connectParam;
};

}  // namespace FileSharing
}  // namespace kldatatransceiver
