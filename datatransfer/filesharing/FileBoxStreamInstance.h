#pragma once

#include <memory>

#include "datatransfer/filesharing/DataTransceiverFileBox.h"
#include "datatransfer/filesharing/IDataTransceiverInstanceFileBox.h"

namespace kldatatransceiver
{

class DataTransceiverInstanceKLStreams;

// The file box's instance over session streams: what the file box and its
// controller ask of an instance, answered by the stream instance (each
// offered file one session stream). Threads as the stream instance.
class FileBoxStreamInstance : public IDataTransceiverInstanceFileBox
{
public:
    explicit FileBoxStreamInstance(const DataTransceiverFileBox::InstanceParameters& parameters);
    ~FileBoxStreamInstance() override;

    // The file box's default maker.
    static std::shared_ptr<IDataTransceiverInstanceFileBox> Create(
        const DataTransceiverFileBox::InstanceParameters& parameters);

    bool SendInit(bool withParameter244) override;
    bool AddFile(const std::wstring& path, bool queueOnly) override;
    bool RemoveFile(std::uint32_t fileId) override;
    bool RequestFile(std::uint32_t fileId, const std::wstring& targetFolder,
                     std::uint32_t mode) override;
    bool CancelReception(std::uint32_t fileId) override;
    bool StopReceiving() override;
    void ProcessInfos(const std::shared_ptr<klhelper::BCommand>& command) override;
    void ProcessChunks(const std::shared_ptr<klhelper::BCommand>& command) override;
    LegacyFileInfoList GetRemoteFileInfos() override;
    LegacyFileInfoList GetLocalFileInfos() override;
    int GetSharedFileCount() override;
    void SetFileEventCallback(const FileEventCallback& callback) override;
    std::uint64_t GetMaxFileSize() override;
    bool IsInitialised() override;
    std::uint32_t GetDataTransceiverId() override;
    void SetDataTransceiverId(std::uint32_t id) override;

private:
    const std::shared_ptr<DataTransceiverInstanceKLStreams> m_streams;
};

}  // namespace kldatatransceiver
