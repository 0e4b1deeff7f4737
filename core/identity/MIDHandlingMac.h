#pragma once

#include <memory>

#include "core/identity/MIDHandling.h"

namespace klplatform
{
class MachineHardware;
}

namespace klhelper
{

// The identity source of this platform (version 0): "0x", the MAC address of
// the primary Ethernet interface as twelve lower-case hex digits, "_", the
// hardware serial number and "_MacVersion". The master server knows machines
// by this text, so its shape stays as it is on every platform. Without such
// an interface the address part is empty and an error is logged.
//
// Stateless apart from the hardware reader; any thread.
class MIDHandlingMac : public MIDHandling
{
public:
    // The hardware reader defaults to the system's. This platform's adapter
    // selection chooses nothing; the primary interface is found here.
    explicit MIDHandlingMac(std::shared_ptr<MACAddressSelection> adapterSelection,
                            std::shared_ptr<const klplatform::MachineHardware> hardware = nullptr);
    ~MIDHandlingMac() override;

    std::wstring ComputeMIDString() override;
    int GetMIDVersion() override;

private:
    std::shared_ptr<const klplatform::MachineHardware> m_hardware;
};

}  // namespace klhelper
