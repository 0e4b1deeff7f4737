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

// The send-file feature of a remote-support session; not carried out in
// this build.
class DataTransceiverSendFile : public FeatureStandIn
{
public:
    explicit DataTransceiverSendFile(const std::weak_ptr<DataTransceiverManager>& manager)
        : FeatureStandIn(L"DataTransceiverSendFile"), m_manager(manager)
    {
    }

    void SetDataTransceiverId(std::uint32_t dataTransceiverId)
    {
        NotAvailable(L"SetDataTransceiverId", dataTransceiverId);
    }
    void ForwardInfos(const std::shared_ptr<klhelper::BCommand>&)
    {
        NotAvailable(L"ForwardInfos", 62);
    }
    void ForwardChunks(const std::shared_ptr<klhelper::BCommand>&)
    {
        NotAvailable(L"ForwardChunks", 63);
    }

private:
    const std::weak_ptr<DataTransceiverManager> m_manager;
};

}  // namespace kldatatransceiver
