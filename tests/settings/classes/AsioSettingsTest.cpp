#include "settings/classes/AsioSettings.h"

#include <gtest/gtest.h>

#include <set>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/net/NetworkAddress.h"
#include "core/system/PlatformUtilities.h"
#include "platform/machine/NetworkInterfaces.h"
#include "settings/storage/StorageInterface.h"
#include "settings/storage/StoragePlistOSX.h"
#include "tests/settings/KeyTableCheck.h"
#include "tests/settings/PropertyValuePrinter.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/SettingsTestHome.h"

namespace klasiolib
{
namespace
{
using namespace klhelper;

// The default is left undefined for the revocation-list addresses, which are
// checked apart.
using Registration = kltest::KeyRegistration;

const std::vector<Registration>& TransportKeyTable()
{
    static const std::vector<Registration> table{
        {L"ExternalListenIP", PropertyKindString, L"", 0x40000201, 0x8},
        {L"InternalListenIP", PropertyKindString, L"", 0x40000201, 0x8},
        {L"DisableNagle", PropertyKindBool, true, 0x40000001, 0x10},
        {L"MaxConnectionsTcp", PropertyKindInt, 150000, 0x40000001, 0x2},
        {L"MaxConnectionsHttp", PropertyKindInt, 150000, 0x40000001, 0x2},
        {L"MaxConnections443", PropertyKindInt, 150000, 0x40000001, 0x2},
        {L"MaxConnectionsRouterMaster", PropertyKindInt, 5000, 0x40000001, 0x2},
        {L"MaxConnectionsRouterMasterSSL", PropertyKindInt, 5000, 0x40000001, 0x2},
        {L"MaxConnectionsFlash", PropertyKindInt, 1000, 0x40000001, 0x2},
        {L"MaxConnectionsIPC", PropertyKindInt, 30, 0x40000001, 0x2},
        {L"DoSPreventionTimeInterval", PropertyKindInt, 300, 0x40000001, 0x2},
        {L"DoSPreventionConnectLimit", PropertyKindInt, 1000, 0x40000001, 0x2},
        {L"DoSPreventionConnectLimitHttp", PropertyKindInt, 10000, 0x40000001, 0x2},
        {L"IPCPassword", PropertyKindString, L"", 0x40000001, 0x88},
        {L"TestServer", PropertyKindBool, false, 0x40000001, 0x10},
        {L"UDPPingdestination1", PropertyKindString, L"", 0x40000000, 0x8},
        {L"UDPPingdestination2", PropertyKindString, L"", 0x40000000, 0x8},
        {L"SslCertDir", PropertyKindString, GetBundlePath() + L"certs\\", 0x40000001, 0x8},
        {L"SslPrivateKeyFile", PropertyKindString, L"certkey.pem", 0x40000001, 0x8},
        {L"SslCertificateFile", PropertyKindString, L"cert.pem", 0x40000001, 0x8},
        {L"SslCAPublicKeyFile", PropertyKindString, L"cacert.pem", 0x40000001, 0x8},
        {L"SslCrlFile", PropertyKindString, L"klcrl.pem", 0x40000001, 0x8},
        {L"SslCrlUrl", PropertyKindString, PropertyValue(), 0x40000001, 0x8},
        {L"SslCrlUrlTestMaster", PropertyKindString, PropertyValue(), 0x40000001, 0x8},
        {L"MIDGeneratedGUID", PropertyKindString, L"", 0x40000601, 0x8},
        {L"ConsoleGroupID", PropertyKindInt, 0, 0x40000601, 0x2},
        {L"ReloadConsoleGroupID", PropertyKindBool, true, 0x40000601, 0x10},
        {L"CLIENT_CERT", PropertyKindByteArray, ByteArrayTuple(), 0x40000001, 0x20},
        // A private key: registered for encrypted storage (0x100).
        {L"CLIENT_CERT_KEY", PropertyKindByteArray, ByteArrayTuple(), 0x40000001, 0x120},
        {L"ReestablishCarrier", PropertyKindBool, false, 0x40000001, 0x10},
    };
    return table;
}

// A fixed interface list.
class FakeInterfaces : public klplatform::NetworkInterfaces
{
public:
    explicit FakeInterfaces(std::vector<klplatform::InterfaceAddress> entries)
        : m_entries(std::move(entries))
    {
    }
    bool ListAddresses(std::vector<klplatform::InterfaceAddress>& entries,
                       int& errorNumber) const override
    {
        entries = m_entries;
        errorNumber = 0;
        return true;
    }

private:
    std::vector<klplatform::InterfaceAddress> m_entries;
};

klplatform::InterfaceAddress Up(const std::string& address)
{
    return {"en0", klplatform::AddressFamily::IPv4, true, false, address};
}

std::shared_ptr<const klplatform::NetworkInterfaces> Interfaces(
    std::vector<klplatform::InterfaceAddress> entries)
{
    return std::make_shared<FakeInterfaces>(std::move(entries));
}

std::set<std::wstring> RegisteredKeys(Settings& settings)
{
    std::set<std::wstring> keys;
    settings.ForEachProperty([&keys](const std::wstring& key, const std::shared_ptr<PropertyEntry>&,
                                     const PropertyValue&) { keys.insert(key); },
                             false);
    return keys;
}

class AsioSettingsTest : public ::testing::Test
{
protected:
    kltest::SettingsTestHome m_home;
};

TEST_F(AsioSettingsTest, RegistersEveryTransportKeyWithItsDefaultAndFlagWords)
{
    AsioSettings settings(Interfaces({}));
    EXPECT_EQ(settings.GetSettingsTypeName(), L"MachineSettings");
    ASSERT_EQ(TransportKeyTable().size(), 30u);
    std::set<std::wstring> expectedKeys;
    for (const Registration& row : TransportKeyTable())
    {
        SCOPED_TRACE(WStringToUtf8(row.key));
        kltest::ExpectKeyRegistered(settings, row, expectedKeys);
        // None of these travels to the other processes.
        EXPECT_EQ(settings.GetPropertyFlags(row.key).attributes & AttributeExchanged, 0u);
    }
    const std::wstring publicCrl = settings.GetString(L"SslCrlUrl");
    const std::wstring testCrl = settings.GetString(L"SslCrlUrlTestMaster");
    EXPECT_EQ(publicCrl.rfind(L"http://", 0), 0u);
    EXPECT_EQ(testCrl.rfind(L"http://", 0), 0u);
    const std::wstring publicPath = L"/server/CA/crl.pem";
    const std::wstring testPath = L"/download/CA/crl.pem";
    ASSERT_GT(publicCrl.size(), publicPath.size());
    ASSERT_GT(testCrl.size(), testPath.size());
    EXPECT_EQ(publicCrl.substr(publicCrl.size() - publicPath.size()), publicPath);
    EXPECT_EQ(testCrl.substr(testCrl.size() - testPath.size()), testPath);

    // Nothing beyond the table and the client settings' keys.
    klclientbase::ClientSettings clientOnly(kMachineSettingsKind, {});
    const std::set<std::wstring> clientKeys = RegisteredKeys(clientOnly);
    for (const std::wstring& key : RegisteredKeys(settings))
    {
        EXPECT_TRUE(expectedKeys.count(key) == 1 || clientKeys.count(key) == 1)
            << "unexpected key " << WStringToUtf8(key);
    }
    for (const std::wstring& key : expectedKeys)
    {
        EXPECT_EQ(clientKeys.count(key), 0u) << "client settings own " << WStringToUtf8(key);
    }
    EXPECT_TRUE(settings.IsAvailable());
}

TEST_F(AsioSettingsTest, ExternalListenAddressIsTheConfiguredOrTheOnePublicInterface)
{
    struct Case
    {
        const char* name;
        std::wstring configured;
        std::vector<klplatform::InterfaceAddress> interfaces;
        std::uint32_t expectedAddress;
        // The count in the warning; -1 when none is logged.
        int loggedCount;
    };
    klplatform::InterfaceAddress loopback = Up("127.0.0.1");
    loopback.loopback = true;
    klplatform::InterfaceAddress down = Up("81.9.9.9");
    down.up = false;
    const Case cases[] = {
        {"configured public address",
         L"81.2.3.4",
         {Up("192.168.1.5"), Up("85.1.1.1")},
         0x51020304,
         -1},
        {"configured private address", L"192.168.7.7", {}, 0xC0A80707, -1},
        {"one public interface", L"", {Up("192.168.1.5"), Up("81.2.3.4")}, 0x51020304, -1},
        {"only private interfaces",
         L"",
         {Up("10.0.0.1"), Up("172.16.5.5"), Up("172.31.0.1"), Up("169.254.1.1"), Up("192.168.0.2")},
         0,
         0},
        {"two public interfaces", L"", {Up("81.2.3.4"), Up("82.1.1.1")}, 0, 2},
        {"loopback and down interfaces do not count",
         L"",
         {loopback, down, Up("85.1.1.1")},
         0x55010101,
         -1},
        {"172.32 is public", L"", {Up("172.32.0.1"), Up("172.15.0.1")}, 0, 2},
        {"no interfaces", L"", {}, 0, 0},
        {"not a dotted address", L"listen.example", {Up("81.2.3.4")}, 0, -1},
        {"five octets", L"1.2.3.4.5", {}, 0, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AsioSettings settings(Interfaces(c.interfaces));
        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        settings.SetProperty(L"ExternalListenIP", c.configured, false, ChangedByUser);
        EXPECT_EQ(settings.GetConfiguredExternalListenIP(), c.configured);
        EXPECT_EQ(settings.GetExternalListenAddress(), c.expectedAddress);
        // A detected address never becomes the setting.
        EXPECT_EQ(settings.GetString(L"ExternalListenIP"), c.configured);
        const std::string warning = "AsioSettings::SetFun_ExternalListenIP: found ";
        if (c.loggedCount < 0)
        {
            EXPECT_EQ(log.CountContaining(warning), 0u) << log.Text();
        }
        else
        {
            EXPECT_EQ(log.CountContaining(warning + std::to_string(c.loggedCount) +
                                          " external IPs instead of 1!"),
                      1u);
        }
    }
}

TEST_F(AsioSettingsTest, ExternalListenAddressFollowsEveryChangeFromConstructionOn)
{
    AsioSettings settings(Interfaces({Up("10.1.1.1"), Up("81.2.3.4")}));
    // Detected when the object is built.
    EXPECT_EQ(settings.GetExternalListenAddress(), 0x51020304u);
    EXPECT_EQ(settings.GetConfiguredExternalListenIP(), L"");
    settings.SetProperty(L"ExternalListenIP", L"85.1.1.1", false, ChangedByUser);
    EXPECT_EQ(settings.GetExternalListenAddress(), 0x55010101u);
    settings.SetProperty(L"ExternalListenIP", L"", false, ChangedByUser);
    EXPECT_EQ(settings.GetExternalListenAddress(), 0x51020304u);
    EXPECT_EQ(settings.GetConfiguredExternalListenIP(), L"");
}

TEST_F(AsioSettingsTest, ClientCertificateKeyIsNotStoredReadable)
{
    AsioSettings settings(Interfaces({}));
    settings.LoadFromStorage(CreateSettingsStorage(1, false), PropertyFlags());
    const std::string key = "-----BEGIN PRIVATE KEY----- secret";
    settings.SetProperty(L"CLIENT_CERT_KEY",
                         ByteArrayTuple::Copy(key.data(), static_cast<std::uint32_t>(key.size())),
                         false, ChangedByUser);

    // What the storage holds is not the key.
    const ByteArrayTuple stored = CreateSettingsStorage(1, false)->GetByteArray(L"CLIENT_CERT_KEY");
    ASSERT_GT(stored.Length(), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.Data()), stored.Length())
                  .find("PRIVATE KEY"),
              std::string::npos);

    AsioSettings reloaded(Interfaces({}));
    reloaded.LoadFromStorage(CreateSettingsStorage(1, false), PropertyFlags());
    const ByteArrayTuple loaded = reloaded.GetByteArrayPtrTuple(L"CLIENT_CERT_KEY");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(loaded.Data()), loaded.Length()), key);
}

}  // namespace
}  // namespace klasiolib
