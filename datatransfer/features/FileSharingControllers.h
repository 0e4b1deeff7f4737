#pragma once

#include <memory>

#include "datatransfer/features/FeatureStandIn.h"

namespace klhelper
{
class BCommand;
}
namespace klshared
{
class CConnectParam;
}

namespace kldatatransceiver
{

class DataTransceiverManager;

namespace FileSharing
{
// The session's file-sharing controller; shares no files in this build.
class DTFileController : public FeatureStandIn
{
public:
    explicit DTFileController(const std::weak_ptr<DataTransceiverManager>& manager)
        : FeatureStandIn(L"DTFileController"), m_manager(manager)
    {
    }
    // Drops every shared file; there are none here.
    void Reset() {}
    void SetConnectParam(const std::weak_ptr<klshared::CConnectParam>& connectParam)
    {
        m_connectParam = connectParam;
    }

private:
    const std::weak_ptr<DataTransceiverManager> m_manager;
    std::weak_ptr<klshared::CConnectParam> m_connectParam;
};
}  // namespace FileSharing

namespace CloudStorage
{
// The session's cloud-storage controller; handles no command in this build.
class CloudStorageFileController : public FeatureStandIn
{
public:
    CloudStorageFileController() : FeatureStandIn(L"CloudStorageFileController") {}
    // A cloud-storage command (88) of a participant.
    void HandleCommand(const std::shared_ptr<klhelper::BCommand>& command);
    void SetConnectParam(const std::weak_ptr<klshared::CConnectParam>& connectParam)
    {
        m_connectParam = connectParam;
    }

private:
    std::weak_ptr<klshared::CConnectParam> m_connectParam;
};
}  // namespace CloudStorage

}  // namespace kldatatransceiver
