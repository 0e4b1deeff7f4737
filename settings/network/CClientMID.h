#pragma once

#include <memory>

#include "core/identity/MID.h"

namespace klhelper
{
class ISettings;
}

namespace klnetwork
{

// The machine identity of this program: keeps the identity version in the
// machine settings ("MIDVersion"; "MIDBetaVersion" is only read). Belongs to
// the network start-up, which creates it once and stores it as the
// process-wide identity; it lives here, beside the settings it needs, until
// that layer arrives. Threads: as MID.
class CClientMID : public klhelper::MID
{
public:
    CClientMID(std::shared_ptr<klhelper::MACAddressSelection> adapterSelection,
               std::shared_ptr<klhelper::ISettings> machineSettings);
    ~CClientMID() override;

    void ApplyStoredVersion() override;
    void StoreVersion() override;
    int GetStoredBetaVersion() override;

    // The start-up's steps: an identity with this platform's adapter
    // selection and identity source, stored as the process-wide instance,
    // then UpdateAll. Answers the instance.
    static std::shared_ptr<CClientMID> CreateInstance(
        std::shared_ptr<klhelper::ISettings> machineSettings);

private:
    const std::shared_ptr<klhelper::ISettings> m_settings;
};

}  // namespace klnetwork
