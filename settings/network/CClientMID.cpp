#include "settings/network/CClientMID.h"

#include "core/identity/MIDHandlingMac.h"
#include "settings/network/MACAddressSelectionMac.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsKeys.h"

namespace klnetwork
{

namespace K = klhelper::BaseSettingsKeys;

CClientMID::CClientMID(std::shared_ptr<klhelper::MACAddressSelection> adapterSelection,
                       std::shared_ptr<klhelper::ISettings> machineSettings)
    : MID(std::move(adapterSelection)), m_settings(std::move(machineSettings))
{
}

CClientMID::~CClientMID() = default;

void CClientMID::ApplyStoredVersion()
{
    SetVersion(m_settings->GetInt(K::MIDVersion));
}

void CClientMID::StoreVersion()
{
    m_settings->SetProperty(K::MIDVersion, GetVersion(), false, klhelper::ChangedByLogic);
}

int CClientMID::GetStoredBetaVersion()
{
    return m_settings->GetInt(K::MIDBetaVersion);
}

std::shared_ptr<CClientMID> CClientMID::CreateInstance(
    std::shared_ptr<klhelper::ISettings> machineSettings)
{
    auto identity = std::make_shared<CClientMID>(std::make_shared<MACAddressSelectionMac>(),
                                                 std::move(machineSettings));
    identity->AddSource(std::make_shared<klhelper::MIDHandlingMac>());
    klhelper::MID::SetInstance(identity);
    identity->UpdateAll();
    return identity;
}

}  // namespace klnetwork
