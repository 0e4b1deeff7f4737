#include "platform/machine/MachineHardware.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace
{

using klplatform::MachineHardware;

// A file tree below a temporary root that stands for "/".
class FakeSystemRoot
{
public:
    void Write(const std::string& relativePath, const std::string& content) const
    {
        MakeParents(relativePath);
        std::ofstream(m_dir.File(relativePath)) << content;
    }
    void MakeDirectory(const std::string& relativePath) const { MakeParents(relativePath + "/x"); }
    // An Ethernet-like interface entry; `withDevice` marks a hardware device.
    void AddInterface(const std::string& name, const std::string& type, const std::string& address,
                      bool withDevice) const
    {
        Write("sys/class/net/" + name + "/type", type + "\n");
        Write("sys/class/net/" + name + "/address", address + "\n");
        if (withDevice)
        {
            MakeDirectory("sys/class/net/" + name + "/device");
        }
    }
    std::unique_ptr<MachineHardware> Hardware() const
    {
        return MachineHardware::CreateWithRoot(m_dir.Path());
    }

private:
    void MakeParents(const std::string& relativePath) const
    {
        std::string path = m_dir.Path();
        std::size_t start = 0;
        for (std::size_t slash = relativePath.find('/'); slash != std::string::npos;
             slash = relativePath.find('/', start))
        {
            path += "/" + relativePath.substr(start, slash - start);
            mkdir(path.c_str(), 0755);
            start = slash + 1;
        }
    }

    kltest::TempDir m_dir;
};

std::string MacText(const MachineHardware::MACAddress& address)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", address[0], address[1],
                  address[2], address[3], address[4], address[5]);
    return text;
}

TEST(MachineHardwareTest, SerialNumberComesFromTheFirstSourceWithText)
{
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> files;
        bool found;
        std::string serial;
    };
    const std::vector<Case> cases = {
        {"product serial first",
         {{"sys/class/dmi/id/product_serial", "C02XK1ABJGH5\n"},
          {"sys/class/dmi/id/board_serial", "BOARD-7\n"},
          {"etc/machine-id", "0123456789abcdef0123456789abcdef\n"}},
         true,
         "C02XK1ABJGH5"},
        {"blank product serial falls to the board",
         {{"sys/class/dmi/id/product_serial", "  \n"},
          {"sys/class/dmi/id/board_serial", " BOARD-7 \n"}},
         true,
         "BOARD-7"},
        {"no firmware serial: the machine id",
         {{"etc/machine-id", "0123456789abcdef0123456789abcdef\n"}},
         true,
         "0123456789abcdef0123456789abcdef"},
        {"nothing readable", {{"etc/hostname", "box\n"}}, false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeSystemRoot root;
        for (const auto& file : c.files)
        {
            root.Write(file.first, file.second);
        }
        std::string serial = "stale";
        EXPECT_EQ(c.found, root.Hardware()->ReadSerialNumber(serial));
        EXPECT_EQ(c.serial, serial);
    }
}

TEST(MachineHardwareTest, PrimaryInterfaceIsTheFirstRealEthernetAdapter)
{
    struct Interface
    {
        std::string name;
        std::string type;
        std::string address;
        bool withDevice;
    };
    struct Case
    {
        const char* name;
        std::vector<Interface> interfaces;
        bool found;
        std::string address;
    };
    const std::vector<Case> cases = {
        {"loopback and zero address skipped",
         {{"lo", "772", "00:00:00:00:00:00", false},
          {"eth0", "1", "00:00:00:00:00:00", true},
          {"eth1", "1", "52:54:00:AB:cd:01", true}},
         true,
         "52:54:00:ab:cd:01"},
        {"hardware devices before virtual ones",
         {{"docker0", "1", "02:42:ac:11:00:01", false}, {"enp3s0", "1", "3c:97:0e:11:22:33", true}},
         true,
         "3c:97:0e:11:22:33"},
        {"stable order by name",
         {{"eth1", "1", "00:16:3e:00:00:02", true}, {"eth0", "1", "00:16:3e:00:00:01", true}},
         true,
         "00:16:3e:00:00:01"},
        {"only virtual adapters",
         {{"veth9", "1", "ee:ee:ee:00:00:09", false}},
         true,
         "ee:ee:ee:00:00:09"},
        {"tunnels and malformed addresses are no Ethernet",
         {{"tun0", "65534", "", false}, {"eth0", "1", "not-a-mac", true}},
         false,
         ""},
        {"no interfaces", {}, false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeSystemRoot root;
        root.MakeDirectory("sys/class/net");
        for (const Interface& i : c.interfaces)
        {
            root.AddInterface(i.name, i.type, i.address, i.withDevice);
        }
        MachineHardware::MACAddress address{};
        ASSERT_EQ(c.found, root.Hardware()->ReadPrimaryMACAddress(address));
        if (c.found)
        {
            EXPECT_EQ(c.address, MacText(address));
        }
    }
}

TEST(MachineHardwareTest, ParseMACAddressAcceptsOnlyTheColonForm)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"01:23:45:67:89:ab", true},
        {"01:23:45:67:89:AB\n", true},
        {"01:23:45:67:89", false},
        {"01-23-45-67-89-ab", false},
        {"01:23:45:67:89:ag", false},
        {"01:23:45:67:89:ab:", false},
        {"", false},
    };
    for (const auto& c : cases)
    {
        MachineHardware::MACAddress address{};
        EXPECT_EQ(c.second, klplatform::ParseMACAddress(c.first, address)) << "'" << c.first << "'";
        if (c.second)
        {
            EXPECT_EQ("01:23:45:67:89:ab", MacText(address));
        }
    }
}

TEST(MachineHardwareTest, TheSystemAnswersWithoutFailing)
{
    const auto hardware = MachineHardware::Create();
    std::string serial;
    if (hardware->ReadSerialNumber(serial))
    {
        EXPECT_FALSE(serial.empty());
    }
    MachineHardware::MACAddress address{};
    if (hardware->ReadPrimaryMACAddress(address))
    {
        EXPECT_NE(MachineHardware::MACAddress{}, address);
    }
}

}  // namespace
