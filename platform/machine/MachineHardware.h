#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace klplatform
{

// The hardware facts that identify this computer: its serial number and the
// MAC address of its primary Ethernet interface.
//
// The Linux form reads them from system files: the serial number from
// "sys/class/dmi/id/product_serial", else "sys/class/dmi/id/board_serial"
// (both usually readable by root only), else "etc/machine-id"; the primary
// interface is the first entry of "sys/class/net" (by name, interfaces with a
// hardware device before virtual ones) that is an Ethernet interface, not the
// loopback, with an address that is not all zero. Stateless; any thread.
class MachineHardware
{
public:
    using MACAddress = std::array<std::uint8_t, 6>;

    virtual ~MachineHardware() = default;

    // The serial number (UTF-8, surrounding blanks removed); false, with
    // `serial` empty, when no source gives a non-empty text.
    virtual bool ReadSerialNumber(std::string& serial) const = 0;
    // False when there is no such interface.
    virtual bool ReadPrimaryMACAddress(MACAddress& address) const = 0;

    static std::unique_ptr<MachineHardware> Create();
    // The same reading the system files below `root` instead of "/", so that
    // tests can lay out a file tree of their own.
    static std::unique_ptr<MachineHardware> CreateWithRoot(const std::string& root);
};

// Six bytes from "xx:xx:xx:xx:xx:xx" (hex digits of either case, a trailing
// line feed allowed); false for anything else.
bool ParseMACAddress(const std::string& text, MachineHardware::MACAddress& address);

}  // namespace klplatform
