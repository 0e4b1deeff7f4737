#include "core/identity/MIDHandlingMac.h"

#include <utility>

#include "core/identity/PlatformSerialNumber.h"
#include "core/logging/Logging.h"
#include "core/text/HexText.h"
#include "platform/machine/MachineHardware.h"

namespace klhelper
{

MIDHandlingMac::MIDHandlingMac(std::shared_ptr<MACAddressSelection> adapterSelection,
                               std::shared_ptr<const klplatform::MachineHardware> hardware)
    : MIDHandling(std::move(adapterSelection)),
      m_hardware(hardware ? std::move(hardware)
                          : std::shared_ptr<const klplatform::MachineHardware>(
                                klplatform::MachineHardware::Create()))
{
}

MIDHandlingMac::~MIDHandlingMac() = default;

std::wstring MIDHandlingMac::ComputeMIDString()
{
    klplatform::MachineHardware::MACAddress address{};
    std::wstring text;
    if (m_hardware->ReadPrimaryMACAddress(address))
    {
        text = BytesToHexString(address.data(), address.size(), false);
    }
    else
    {
        text = BytesToHexString(nullptr, 0, false);
        Log(L"MIDHandlingMac: no primary Ethernet interface found", LogLevelError);
    }
    return text + L"_" + GetPlatformSerialNumber(*m_hardware) + L"_MacVersion";
}

int MIDHandlingMac::GetMIDVersion()
{
    return 0;
}

}  // namespace klhelper
