#include "core/identity/MIDHandlingMac.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/identity/MACAddressSelection.h"
#include "core/identity/PlatformSerialNumber.h"
#include "core/text/TextConversion.h"
#include "platform/machine/MachineHardware.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using klplatform::MachineHardware;

class FakeHardware : public MachineHardware
{
public:
    FakeHardware(bool hasSerial, std::string serial, bool hasMac, MACAddress mac)
        : m_hasSerial(hasSerial), m_serial(std::move(serial)), m_hasMac(hasMac), m_mac(mac)
    {
    }
    bool ReadSerialNumber(std::string& serial) const override
    {
        serial = m_hasSerial ? m_serial : std::string();
        return m_hasSerial;
    }
    bool ReadPrimaryMACAddress(MACAddress& address) const override
    {
        if (m_hasMac)
        {
            address = m_mac;
        }
        return m_hasMac;
    }

private:
    bool m_hasSerial;
    std::string m_serial;
    bool m_hasMac;
    MACAddress m_mac;
};

const MachineHardware::MACAddress kMac = {0x00, 0x1b, 0x63, 0xAB, 0xcd, 0xEF};

TEST(PlatformSerialNumberTest, FallsBackWhenThereIsNoUsableSerial)
{
    struct Case
    {
        bool hasSerial;
        std::string serial;
        std::wstring expected;
    };
    for (const Case& c : {Case{true, "C02XK1ABJGH5", L"C02XK1ABJGH5"},
                          Case{true, "Seri\xc3\xa9", L"Seri\u00e9"}, Case{true, "", L"12345678"},
                          Case{false, "", L"12345678"}, Case{true, "\xff\xfe", L"12345678"}})
    {
        SCOPED_TRACE(c.serial);
        EXPECT_EQ(c.expected, klhelper::GetPlatformSerialNumber(
                                  FakeHardware(c.hasSerial, c.serial, false, {})));
    }
}

TEST(PlatformSerialNumberTest, TheSystemAlwaysGivesAText)
{
    EXPECT_FALSE(klhelper::GetPlatformSerialNumber().empty());
}

TEST(MIDHandlingMacTest, TextIsAddressSerialAndPlatformTag)
{
    klhelper::MIDHandlingMac source(nullptr,
                                    std::make_shared<FakeHardware>(true, "SER-1", true, kMac));
    EXPECT_EQ(0, source.GetMIDVersion());
    EXPECT_EQ(L"0x001b63abcdef_SER-1_MacVersion", source.ComputeMIDString());

    klhelper::MIDHandlingMac noSerial(nullptr,
                                      std::make_shared<FakeHardware>(false, "", true, kMac));
    EXPECT_EQ(L"0x001b63abcdef_12345678_MacVersion", noSerial.ComputeMIDString());
}

TEST(MIDHandlingMacTest, WithoutAnInterfaceTheAddressIsEmptyAndAnErrorIsLogged)
{
    kltest::LogFileCapture log;
    klhelper::MIDHandlingMac source(nullptr,
                                    std::make_shared<FakeHardware>(true, "SER-1", false, kMac));
    EXPECT_EQ(L"0x_SER-1_MacVersion", source.ComputeMIDString());
    EXPECT_EQ(1u, log.CountContaining("!! MIDHandlingMac: no primary Ethernet interface found"));
}

TEST(MIDHandlingMacTest, TheSystemSourceHasTheSameShape)
{
    klhelper::MIDHandlingMac source(nullptr);
    const std::string text = klhelper::WStringToUtf8(source.ComputeMIDString());
    EXPECT_TRUE(std::regex_match(text, std::regex("0x([0-9a-f]{12})?_.+_MacVersion"))) << text;
}

class ChoosesNothing : public klhelper::MACAddressSelection
{
public:
    void SelectAdapters() override {}
};

TEST(MIDHandlingMacTest, HoldsTheAdapterSelectionForItsLifetime)
{
    auto selection = std::make_shared<ChoosesNothing>();
    const std::weak_ptr<klhelper::MACAddressSelection> watch = selection;
    {
        klhelper::MIDHandlingMac source(selection,
                                        std::make_shared<FakeHardware>(true, "SER-1", true, kMac));
        selection.reset();
        EXPECT_FALSE(watch.expired());
        EXPECT_EQ(watch.lock(), source.GetAdapterSelection());
    }
    EXPECT_TRUE(watch.expired());
}

}  // namespace
