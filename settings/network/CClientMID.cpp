#include "settings/network/CClientMID.h"

#include <boost/signals2/connection.hpp>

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
    const auto selection = std::make_shared<MACAddressSelectionMac>();
    auto identity = std::make_shared<CClientMID>(selection, std::move(machineSettings));
    identity->AddSource(std::make_shared<klhelper::MIDHandlingMac>(selection));
    Install(identity);
    return identity;
}

void CClientMID::Install(const std::shared_ptr<CClientMID>& identity)
{
    klhelper::MID::SetInstance(identity);
    // The identity holds the settings; a strong reference back from the
    // settings' signal would keep both alive for good.
    const std::weak_ptr<CClientMID> weak = identity;
    identity->m_settings->ConnectValueChanged(
        K::ClientIC,
        [weak](const std::wstring&, const klhelper::PropertyValue&)
        {
            if (const auto alive = weak.lock())
            {
                alive->UpdateVersionZero();
            }
        });
    identity->UpdateAll();
}

std::shared_ptr<CClientMID> InitializeClientMID(
    std::shared_ptr<klhelper::ISettings> machineSettings)
{
    // The identity reads and writes its version in these settings at once.
    return machineSettings ? CClientMID::CreateInstance(std::move(machineSettings)) : nullptr;
}

}  // namespace klnetwork
