#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datatransfer/transceiver/LegacyFileEventObject.h"
#include "datatransfer/transceiver/LegacyFileInfo.h"

namespace klhelper
{
class BCommand;
}

namespace kldatatransceiver
{

using LegacyFileInfoList = std::vector<LegacyFileInfo>;

// What the file box and its controller use of a data-transceiver instance
// over session streams: the participants' file lists, the requests for
// files and the file events. The instance raises its events on its own
// threads.
class IDataTransceiverInstanceFileBox
{
public:
    using FileEventCallback = std::function<unsigned(const LegacyFileEventObject&)>;

    virtual ~IDataTransceiverInstanceFileBox() = default;

    // Sends the Init command (type 61); on success the instance counts as
    // initialised and sends its file infos.
    virtual bool SendInit(bool withParameter244) = 0;
    // Event 15 for a folder, 16 above the maximum size; otherwise the file
    // is queued and, unless `queueOnly`, the queue processed.
    virtual bool AddFile(const std::wstring& path, bool queueOnly) = 0;
    // Event 3 follows.
    virtual bool RemoveFile(std::uint32_t fileId) = 0;
    // Event 14 when the folder is not an existing folder, 20 for an unknown
    // id.
    virtual bool RequestFile(std::uint32_t fileId, const std::wstring& targetFolder,
                             std::uint32_t mode) = 0;
    virtual bool CancelReception(std::uint32_t fileId) = 0;
    virtual bool StopReceiving() = 0;
    virtual void ProcessInfos(const std::shared_ptr<klhelper::BCommand>& command) = 0;
    virtual void ProcessChunks(const std::shared_ptr<klhelper::BCommand>& command) = 0;
    virtual LegacyFileInfoList GetRemoteFileInfos() = 0;
    virtual LegacyFileInfoList GetLocalFileInfos() = 0;
    // The local shared and queued files plus the other participants' files.
    virtual int GetSharedFileCount() = 0;
    virtual void SetFileEventCallback(const FileEventCallback& callback) = 0;
    // 0: no limit.
    virtual std::uint64_t GetMaxFileSize() = 0;
    virtual bool IsInitialised() = 0;
    virtual std::uint32_t GetDataTransceiverId() = 0;
    virtual void SetDataTransceiverId(std::uint32_t id) = 0;
};

}  // namespace kldatatransceiver
