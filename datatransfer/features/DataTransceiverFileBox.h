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

// The session's file box. It adopts the DT ids its partner announces; the
// offered files and their streams are not carried out in this build.
class DataTransceiverFileBox : public FeatureStandIn
{
public:
    static constexpr std::uint32_t kInstanceClass = 1;

    explicit DataTransceiverFileBox(const std::weak_ptr<DataTransceiverManager>& manager)
        : FeatureStandIn(L"DataTransceiverFileBox"), m_manager(manager)
    {
    }

    // A partner's type-61 command of class 1: registers the DT id with the
    // manager as a file box's.
    void AdoptDataTransceiverId(std::uint32_t dataTransceiverId);
    void ProcessInfos(const std::shared_ptr<klhelper::BCommand>& command);
    void ProcessChunks(const std::shared_ptr<klhelper::BCommand>& command);

private:
    const std::weak_ptr<DataTransceiverManager> m_manager;
};

}  // namespace kldatatransceiver
