#pragma once

#include <cstdint>
#include <memory>

#include "datatransfer/transceiver/options/DataTransceiverBaseParticipantOptions.h"

namespace kldatatransceiver
{

// The status interface of a classic file-transfer thread's user: the window
// logic for a client thread, the transfer log for a server thread.
class IClassicalFileTransferStatusHandlerBase
{
public:
    virtual ~IClassicalFileTransferStatusHandlerBase() = default;
};

// The classic file transfer's options of one partner (type 2), with the
// status handler of the thread that uses them, held weakly.
class ParticipantOptionsClassicalFileTransfer : public DataTransceiverBaseParticipantOptions
{
public:
    static constexpr std::uint8_t kType = 2;

    explicit ParticipantOptionsClassicalFileTransfer(
        const std::shared_ptr<DataTransceiverSessionOptions>& sessionOptions)
        : DataTransceiverBaseParticipantOptions(kType, sessionOptions)
    {
    }

    void SetClassicalStatusHandler(
        const std::weak_ptr<IClassicalFileTransferStatusHandlerBase>& handler)
    {
        m_classicalStatusHandler = handler;
    }
    // The handler, or none once it is gone.
    std::shared_ptr<IClassicalFileTransferStatusHandlerBase> GetClassicalStatusHandler() const
    {
        return m_classicalStatusHandler.lock();
    }

private:
    std::weak_ptr<IClassicalFileTransferStatusHandlerBase> m_classicalStatusHandler;
};

}  // namespace kldatatransceiver
