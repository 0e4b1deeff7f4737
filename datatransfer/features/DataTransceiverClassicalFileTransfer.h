#pragma once

#include <cstdint>
#include <memory>

#include "datatransfer/features/FeatureStandIn.h"

namespace klhelper
{
class BCommand;
}

namespace kldatatransceiver
{

class DataTransceiverManager;
class DataTransceiverSessionOptions;

// The classic file transfer of one session. Its server and client threads
// are not part of this build: every command handed to it is logged as not
// carried out; chunks commands routed here have no effect by design.
class DataTransceiverClassicalFileTransfer : public FeatureStandIn
{
public:
    explicit DataTransceiverClassicalFileTransfer(
        const std::weak_ptr<DataTransceiverManager>& manager)
        : FeatureStandIn(L"DataTransceiverClassicalFileTransfer"), m_manager(manager)
    {
    }

    // `side`: 0 the session's own confirmation, 1 client, 2 server.
    void ReceivedLegacyCommand(const std::shared_ptr<klhelper::BCommand>& command,
                               std::uint32_t side);
    // Chunks commands carry nothing for the classic file transfer.
    void ReceivedChunks(const std::shared_ptr<klhelper::BCommand>&) {}
    void SetSessionOptions(const std::shared_ptr<DataTransceiverSessionOptions>& options)
    {
        m_sessionOptions = options;
    }
    std::shared_ptr<DataTransceiverSessionOptions> GetSessionOptions() const
    {
        return m_sessionOptions;
    }
    bool IsServerRunning() const { return false; }
    // No server thread runs here; the call is recorded.
    void StopServers() { Record(L"StopServers", 0); }

private:
    const std::weak_ptr<DataTransceiverManager> m_manager;
    std::shared_ptr<DataTransceiverSessionOptions> m_sessionOptions;
};

}  // namespace kldatatransceiver
