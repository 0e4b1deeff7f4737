#pragma once

#include <memory>

#include "core/identity/ParticipantIdentifier.h"
#include "datatransfer/features/FeatureStandIn.h"

namespace klhelper
{
class BCommand;
}
namespace klclientbase
{
class RCAccessControl;
}

namespace kldatatransceiver
{

class ParticipantOptionsClipboard;

// The session's clipboard feature; the synchronisation itself is not
// carried out in this build. It keeps its recipients so that the manager's
// participant handling can be observed.
class DataTransceiverClipboard : public FeatureStandIn
{
public:
    DataTransceiverClipboard() : FeatureStandIn(L"DataTransceiverClipboard") {}

    void ReceivedLegacyClipboard(const std::shared_ptr<klhelper::BCommand>&)
    {
        NotAvailable(L"ReceivedLegacyClipboard", 11);
    }
    void ReceivedChunks(const std::shared_ptr<klhelper::BCommand>&)
    {
        NotAvailable(L"ReceivedChunks", 63);
    }
    // Ignored without options.
    void AddRecipient(const std::shared_ptr<ParticipantOptionsClipboard>& options,
                      const klclientbase::RCAccessControl& access);
    void RemoveRecipient(const klhelper::ParticipantIdentifier& participant);
    bool HasRecipient(const klhelper::ParticipantIdentifier& participant) const;

private:
    mutable std::mutex m_recipientMutex;
    std::vector<klhelper::ParticipantIdentifier> m_recipients;
};

}  // namespace kldatatransceiver
