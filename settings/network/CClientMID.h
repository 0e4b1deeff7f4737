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
    // then Install. Answers the instance.
    static std::shared_ptr<CClientMID> CreateInstance(
        std::shared_ptr<klhelper::ISettings> machineSettings);

    // Stores the identity as the process-wide instance, keeps its version-0
    // text in step with "ClientIC" (every change of that setting recomputes
    // the text and writes the version back; the subscription ends with the
    // settings object and does not keep the identity alive), then UpdateAll.
    static void Install(const std::shared_ptr<CClientMID>& identity);

private:
    const std::shared_ptr<klhelper::ISettings> m_settings;
};

// Called first when the network side starts: CreateInstance with the
// machine settings; nothing without them.
std::shared_ptr<CClientMID> InitializeClientMID(
    std::shared_ptr<klhelper::ISettings> machineSettings);

}  // namespace klnetwork
