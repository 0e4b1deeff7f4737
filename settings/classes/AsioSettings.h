#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "settings/classes/ClientSettings.h"

namespace klplatform
{
class NetworkInterfaces;
}

namespace klasiolib
{

// The machine-wide settings of the network transport on top of the client
// settings: listen addresses, connection limits, flood limits, the IPC
// password, UDP ping destinations, certificate and revocation-list files, the
// machine identity's generated GUID, the console group and a client
// certificate. Always a machine-kind settings object.
//
// It also keeps which external IPv4 address the machine listens on: the
// configured "ExternalListenIP", or, when that is empty, the one public
// address of the machine's interfaces. The two address members follow every
// change of the setting (in the setting thread) and are read under a mutex.
class AsioSettings : public klclientbase::ClientSettings
{
public:
    AsioSettings();
    // With the interface list that the address detection reads.
    explicit AsioSettings(std::shared_ptr<const klplatform::NetworkInterfaces> interfaces);
    ~AsioSettings() override;

    // True here; the machine settings answer by edition and state.
    virtual bool IsAvailable();

    // Change handler of "ExternalListenIP"; reads the current value itself and
    // ignores its arguments. Never changes the setting.
    void SetFun_ExternalListenIP(const std::wstring& key, const std::wstring& newValue);

    // The last value read from "ExternalListenIP", possibly empty.
    std::wstring GetConfiguredExternalListenIP() const;
    // The address in use (first octet most significant); 0 for none.
    std::uint32_t GetExternalListenAddress() const;

private:
    void RegisterTransportKeys();

    std::shared_ptr<const klplatform::NetworkInterfaces> m_interfaces;
    std::wstring m_configuredExternalListenIP;
    mutable std::mutex m_addressMutex;
    std::uint32_t m_externalListenAddress = 0;
};

}  // namespace klasiolib
