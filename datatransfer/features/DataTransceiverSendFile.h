#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "datatransfer/transceiver/streams/DataTransceiverInstanceKLStreams.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{
class CConnectParam;
class CPseudoSocket;
}  // namespace klshared

namespace kldatatransceiver
{

class DataTransceiverManager;

// The stream instance in its send-file form (the remote-support send-file
// module's); it adds nothing to the stream instance.
class DataTransceiverInstanceSendFile : public DataTransceiverInstanceKLStreams
{
public:
    using DataTransceiverInstanceKLStreams::DataTransceiverInstanceKLStreams;
    ~DataTransceiverInstanceSendFile() override = default;
};

// The send-file feature of a session's manager: holds at most one send-file
// instance and keeps its DT id registered in the manager, always with the
// send-file class, so that the partner's types 62 and 63 reach it on
// whichever side created it.
//
// Any thread: the operations run under the object's mutex; the forwarders
// call the instance after releasing it.
class DataTransceiverSendFile
{
public:
    static constexpr std::uint32_t kSendFileKind = 2;
    static constexpr std::uint32_t kInstanceClass = 2;
    // The largest file the send-file instance takes (2 GiB).
    static constexpr std::uint64_t kMaxFileSize = 2147483648ULL;

    explicit DataTransceiverSendFile(const std::weak_ptr<DataTransceiverManager>& manager);
    virtual ~DataTransceiverSendFile();

    // Creates (or replaces) the instance; not started. False when the
    // manager is gone or the kind is not 2.
    bool CreateInstance(std::uint32_t kind, const std::shared_ptr<klshared::CPseudoSocket>& socket,
                        const std::weak_ptr<klshared::CConnectParam>& connectParam,
                        std::uint64_t maxFileSize,
                        DataTransceiverInstanceKLStreams::GuiCallback guiCallback);
    std::shared_ptr<DataTransceiverInstanceSendFile> GetInstance() const;
    // Adopts the partner's DT id.
    void SetDataTransceiverId(std::uint32_t dataTransceiverId);
    void ForwardInfos(const std::shared_ptr<klhelper::BCommand>& command);
    void ForwardChunks(const std::shared_ptr<klhelper::BCommand>& command);

private:
    std::shared_ptr<DataTransceiverInstanceSendFile> m_instance;
    const std::weak_ptr<DataTransceiverManager> m_manager;
    mutable std::mutex m_mutex;
    std::uint32_t m_dataTransceiverId = 0;
};

}  // namespace kldatatransceiver
