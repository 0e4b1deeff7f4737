#include "network/proxy/CProxyConfiguration.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>
#include <boost/variant/get.hpp>

#include <array>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/text/Base64.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "settings/classes/ClientSettings.h"
#include "settings/classes/MachineSettings.h"
#include "settings/storage/StoredValueKeys.h"
#include "settings/store/SettingsKeys.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/TempDir.h"

namespace klnetwork
{
namespace
{
using klclientbase::ProxyInfo;
using Strings = std::vector<std::wstring>;
namespace proxysettings = klhelper::ipccontrol::proxysettings;

std::wstring Describe(const ProxyInfo& proxy)
{
    return std::to_wstring(proxy.type) + L" " + proxy.host + L":" + std::to_wstring(proxy.port);
}

klhelper::BCommand ExplicitChoice(int type, const std::wstring& address,
                                  const std::wstring& user = L"",
                                  const std::wstring& password = L"")
{
    klhelper::BCommand command(klhelper::ipclink::Control_ProxySettings,
                               klhelper::ipclink::ClassControl, nullptr);
    command.AddParamUInt(proxysettings::kType, static_cast<std::uint32_t>(type));
    command.AddParam(proxysettings::kAddress, address);
    command.AddParam(proxysettings::kUser, user);
    command.AddParam(proxysettings::kPassword, password);
    return command;
}

klhelper::BCommand Detected(const Strings& addresses)
{
    klhelper::BCommand command(klhelper::ipclink::Control_ProxySettings,
                               klhelper::ipclink::ClassControl, nullptr);
    command.SetParamVectorOfString(proxysettings::kProxies, addresses);
    return command;
}

struct ProxyWorld
{
    kltest::SettingsTestHome home;
    std::shared_ptr<MachineSettings> machine = std::make_shared<MachineSettings>();
    std::shared_ptr<klclientbase::ClientSettings> client =
        std::make_shared<klclientbase::ClientSettings>(
            klhelper::kUserSettingsKind,
            std::vector<std::shared_ptr<klhelper::ISettingsConverter>>());
    int autoListWrites = 0;
    std::vector<std::wstring> keepAliveProxies;
    boost::signals2::scoped_connection watch;

    ProxyWorld()
    {
        watch = machine->ConnectValueChanged(
            MachineSettingsKeys::ProxyAutoList,
            [this](const std::wstring&, const klhelper::PropertyValue&) { ++autoListWrites; });
    }

    void Set(const wchar_t* key, const klhelper::PropertyValue& value)
    {
        (key == std::wstring(MachineSettingsKeys::ProxyAutoList)
             ? *machine
             : static_cast<klhelper::ISettings&>(*client))
            .SetProperty(key, value, true, klhelper::ChangedByLogic);
    }

    Strings AutoList() const
    {
        return boost::get<Strings>(machine->GetPropertyValue(MachineSettingsKeys::ProxyAutoList));
    }

    std::unique_ptr<CProxyConfiguration> Make(std::shared_ptr<ProxyInfo> preferred = nullptr)
    {
        CProxyConfiguration::Options options;
        options.machine = machine;
        options.client = client;
        options.preferred = std::move(preferred);
        options.keepAliveProxy = [this](const ProxyInfo& proxy)
        { keepAliveProxies.push_back(Describe(proxy)); };
        auto configuration = std::make_unique<CProxyConfiguration>(std::move(options));
        autoListWrites = 0;
        return configuration;
    }
};

ProxyInfo Remembered(const std::wstring& host, std::uint16_t port)
{
    ProxyInfo proxy;
    proxy.type = klclientbase::ProxyTypeAutoList;
    proxy.host = host;
    proxy.port = port;
    return proxy;
}

std::shared_ptr<ProxyInfo> Preferred()
{
    auto proxy = std::make_shared<ProxyInfo>();
    proxy->host = L"pref";
    proxy->port = 3128;
    proxy->user = L"";
    proxy->password = L"";
    return proxy;
}

// One case: start settings, an optional preferred proxy, then steps; after
// each step the proxy in use is recorded.
struct ProxyCase
{
    const char* name;
    int proxyType;
    std::wstring proxyAddress;
    bool forceManual;
    Strings autoList;
    bool preferred;
    std::vector<std::function<void(CProxyConfiguration&)>> steps;
    // The proxy in use at start, then after each step.
    Strings inUse;
    // The remembered list at the end, and whether it changed.
    Strings storedAfter;
    bool changed;
};

const auto kNext = [](CProxyConfiguration& c) { c.SelectNextProxy(); };

TEST(CProxyConfigurationTest, ListOrderPositionAndCommands)
{
    const std::vector<ProxyCase> cases = {
        {"stored forms: two separators load, one separator or no port are skipped",
         1,
         L"",
         false,
         {L"a:8080;;", L"b:8080;user", L"c;;", L"d:99999;;"},
         false,
         {kNext, kNext, kNext},
         {L"1 :0", L"3 a:8080", L"-1 :0", L"1 :0"},
         {L"a:8080;;", L"b:8080;user", L"c;;", L"d:99999;;"},
         false},
        {"system choice, two remembered: direct first, then the first remembered, end, wrap",
         1,
         L"",
         false,
         {L"a:1;;", L"b:2;;"},
         false,
         {kNext, kNext, kNext, kNext},
         {L"1 :0", L"3 a:1", L"3 b:2", L"-1 :0", L"1 :0"},
         {L"a:1;;", L"b:2;;"},
         false},
        {"preferred first; an explicit choice while running goes in front of it",
         2,
         L"man:81",
         false,
         {L"a:1;;"},
         true,
         {kNext,
          [](CProxyConfiguration& c) { c.ProcessProxyCommand(ExplicitChoice(2, L"new:82")); },
          kNext, kNext},
         {L"4 pref:3128", L"2 man:81", L"2 new:82", L"4 pref:3128", L"3 a:1"},
         {L"a:1;;"},
         false},
        {"forced manual proxy whatever the position",
         2,
         L"man:81",
         true,
         {L"a:1;;"},
         false,
         {kNext, kNext, kNext},
         {L"2 man:81", L"2 man:81", L"2 man:81", L"2 man:81"},
         {L"a:1;;"},
         false},
        {"forced manual proxy without a valid stored port gives no way out",
         2,
         L"man",
         true,
         {L"a:1;;"},
         false,
         {},
         {L"-1 :0"},
         {L"a:1;;"},
         false},
        {"a manual choice of a bare host changes nothing; type 0 with no address makes direct "
         "current",
         1,
         L"",
         false,
         {L"a:1;;"},
         false,
         {kNext, [](CProxyConfiguration& c) { c.ProcessProxyCommand(ExplicitChoice(2, L"bare")); },
          [](CProxyConfiguration& c) { c.ProcessProxyCommand(ExplicitChoice(0, L"")); }, kNext},
         {L"1 :0", L"3 a:1", L"3 a:1", L"0 :0", L"3 a:1"},
         {L"a:1;;"},
         false},
        {"detected proxies: a repeat adds nothing, new ones are appended and stored once",
         1,
         L"",
         false,
         {L"a:1;;"},
         false,
         {[](CProxyConfiguration& c) { c.ProcessProxyCommand(Detected({L"a:1"})); },
          [](CProxyConfiguration& c) {
              c.ProcessProxyCommand(Detected({L"b:2", L"nohost", L"c:3", L"b:2"}));
          },
          kNext, kNext, kNext},
         {L"1 :0", L"1 :0", L"1 :0", L"3 a:1", L"3 b:2", L"3 c:3"},
         {L"a:1;;", L"b:2;;", L"c:3;;"},
         true},
        {"a working third remembered proxy becomes the first stored one",
         1,
         L"",
         false,
         {L"a:1;;", L"b:2;;", L"c:3;;"},
         false,
         {[](CProxyConfiguration& c) { c.UpdateWorkingProxy(Remembered(L"c", 3)); }, kNext},
         {L"1 :0", L"3 c:3", L"1 :0"},
         {L"c:3;;", L"a:1;;", L"b:2;;"},
         true},
        {"a working proxy that is not listed still resets the position and stores",
         1,
         L"",
         false,
         {L"a:1;;"},
         false,
         {kNext, kNext, [](CProxyConfiguration& c) { c.UpdateWorkingProxy(Remembered(L"x", 9)); }},
         {L"1 :0", L"3 a:1", L"-1 :0", L"1 :0"},
         {L"a:1;;"},
         false},
        {"credentials without remembering are stored as empty fields",
         1,
         L"",
         false,
         {L"a:1;;"},
         false,
         {[](CProxyConfiguration& c)
          {
              ProxyInfo proxy = Remembered(L"a", 1);
              proxy.user = L"u";
              proxy.password = L"p";
              c.UpdateProxy(proxy);
              c.UpdateWorkingProxy(proxy);
          }},
         {L"1 :0", L"3 a:1"},
         {L"a:1;;"},
         false},
        {"an invalid explicit type is ignored",
         1,
         L"",
         false,
         {},
         false,
         {[](CProxyConfiguration& c) { c.SetExplicitProxy(7, L"h", 1, L"", L""); }},
         {L"1 :0", L"1 :0"},
         {},
         false},
    };
    for (const ProxyCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        ProxyWorld world;
        world.Set(L"Proxy_Type", row.proxyType);
        world.Set(L"Proxy_IP", row.proxyAddress);
        world.Set(L"ForceManualProxy", row.forceManual);
        world.Set(MachineSettingsKeys::ProxyAutoList, row.autoList);
        auto configuration = world.Make(row.preferred ? Preferred() : nullptr);
        Strings inUse = {Describe(configuration->GetProxyInfo())};
        for (const auto& step : row.steps)
        {
            step(*configuration);
            inUse.push_back(Describe(configuration->GetProxyInfo()));
        }
        EXPECT_EQ(inUse, row.inUse);
        EXPECT_EQ(world.AutoList(), row.storedAfter);
        EXPECT_EQ(world.autoListWrites > 0, row.changed);
    }
}

TEST(CProxyConfigurationTest, ExplicitChoiceWritesSettingsAndTellsTheKeepAliveClient)
{
    ProxyWorld world;
    auto configuration = world.Make();
    EXPECT_EQ(world.keepAliveProxies, Strings({L"1 :0"}));
    configuration->ProcessProxyCommand(ExplicitChoice(2, L"proxy.lan:8080", L"me", L"secret"));
    EXPECT_EQ(world.client->GetInt(L"Proxy_Type"), 2);
    EXPECT_EQ(world.client->GetString(L"Proxy_IP"), L"proxy.lan:8080");
    EXPECT_EQ(world.client->GetString(L"ProxyUsername"), L"me");
    EXPECT_EQ(world.client->GetString(L"ProxyPasswordAES"), L"secret");
    EXPECT_EQ(world.keepAliveProxies.back(), L"2 proxy.lan:8080");
    const auto options = configuration->GetProxyOptions();
    ASSERT_TRUE(options);
    EXPECT_EQ(*options, klhelper::ProxyOptions(L"proxy.lan", 8080, std::wstring(L"me"),
                                               std::wstring(L"secret")));

    // A direct choice gives no proxy options; the bare-host refusal leaves
    // the settings as they were.
    configuration->ProcessProxyCommand(ExplicitChoice(0, L""));
    EXPECT_FALSE(configuration->GetProxyOptions());
    configuration->ProcessProxyCommand(ExplicitChoice(2, L"bare", L"x"));
    EXPECT_EQ(world.client->GetInt(L"Proxy_Type"), 0);
    EXPECT_EQ(world.client->GetString(L"ProxyUsername"), L"");
}

TEST(CProxyConfigurationTest, RememberedCredentialsSurviveANewOnlinePeriod)
{
    ProxyWorld world;
    world.Set(MachineSettingsKeys::ProxyAutoList, Strings({L"a:1;;", L"b:2;;"}));
    const std::vector<std::wstring> passwords = {L"p", L"exactly16chars!!",
                                                 L"\u00e9\u4e2d\U0001F600", L"a;b:c"};
    for (const std::wstring& password : passwords)
    {
        auto configuration = world.Make();
        ProxyInfo proxy = Remembered(L"b", 2);
        proxy.user = L"user";
        proxy.password = password;
        proxy.rememberCredentials = true;
        configuration->UpdateProxy(proxy);
        configuration->UpdateWorkingProxy(proxy);

        const Strings stored = world.AutoList();
        ASSERT_EQ(stored.size(), 2u);
        const std::wstring& first = stored[0];
        ASSERT_EQ(first.rfind(L"b:2;user;", 0), 0u);
        const std::wstring field = first.substr(9);
        // Base64 of whole cipher blocks: never the password itself.
        if (password.size() > 4)
        {
            EXPECT_EQ(field.find(password), std::wstring::npos);
        }
        const std::string cipher = klhelper::Base64Decode(std::string(field.begin(), field.end()));
        EXPECT_EQ(cipher.size() % 16, 0u);
        EXPECT_GE(cipher.size(), (password.size() + 1) * 4);

        auto again = world.Make();
        again->SelectNextProxy();
        const ProxyInfo loaded = again->GetProxyInfo();
        EXPECT_EQ(Describe(loaded), L"3 b:2");
        EXPECT_EQ(loaded.user.value_or(L"-"), L"user");
        EXPECT_EQ(loaded.password.value_or(L"-"), password);
        EXPECT_TRUE(loaded.rememberCredentials);
    }
}

// The stored password field, read by openssl under the key material of the
// "BuiltInStorageKey" setting: AES-128-CBC of the UTF-32LE units and a zero
// unit, zero-padded to whole blocks.
TEST(CProxyConfigurationTest, StoredPasswordsAreWhatOpensslDecipherUnderTheSettingsKey)
{
    if (!kltest::ToolAvailable("openssl"))
    {
        GTEST_SKIP() << "no openssl";
    }
    ProxyWorld world;
    klhelper::BuiltInKeyMaterial material;
    for (std::size_t i = 0; i < 16; ++i)
    {
        material.key[i] = static_cast<std::uint8_t>(0xA0 + i);
        material.iv[i] = static_cast<std::uint8_t>(0x10 * (i % 16) + 3);
    }
    material.variantWords = {1, 2, 3};
    world.machine->SetProperty(klhelper::BaseSettingsKeys::BuiltInStorageKey,
                               klhelper::BuiltInKeyMaterialToBytes(material), true,
                               klhelper::ChangedByLogic);
    world.Set(MachineSettingsKeys::ProxyAutoList, Strings({L"a:1;;"}));
    auto configuration = world.Make();
    ProxyInfo proxy = Remembered(L"a", 1);
    proxy.user = L"u";
    proxy.password = L"päss";
    proxy.rememberCredentials = true;
    configuration->UpdateProxy(proxy);
    configuration->UpdateWorkingProxy(proxy);
    const std::wstring stored = world.AutoList().at(0);
    const std::wstring field = stored.substr(stored.rfind(L';') + 1);

    kltest::TempDir dir;
    const std::string path = dir.Path() + "/field.b64";
    {
        std::ofstream out(path);
        out << std::string(field.begin(), field.end()) << "\n";
    }
    auto hex = [](const std::array<std::uint8_t, 16>& bytes)
    {
        std::string text;
        for (const std::uint8_t b : bytes)
        {
            const char digits[] = "0123456789abcdef";
            text += digits[b >> 4];
            text += digits[b & 15];
        }
        return text;
    };
    const auto result =
        kltest::RunOpenSsl({"enc", "-d", "-aes-128-cbc", "-nopad", "-a", "-in", path, "-K",
                            hex(material.key), "-iv", hex(material.iv)});
    // Back to the deployment's key for the tests that follow.
    world.machine->SetProperty(
        klhelper::BaseSettingsKeys::BuiltInStorageKey,
        klhelper::BuiltInKeyMaterialToBytes(klhelper::DeploymentDefaults::BuiltInStorageKey()),
        true, klhelper::ChangedByLogic);
    ASSERT_EQ(result.exitStatus, 0);
    std::string expected;
    for (const wchar_t c : std::wstring(L"päss"))
    {
        const auto unit = static_cast<std::uint32_t>(c);
        expected += {static_cast<char>(unit & 0xFF), static_cast<char>((unit >> 8) & 0xFF),
                     static_cast<char>((unit >> 16) & 0xFF), static_cast<char>(unit >> 24)};
    }
    expected.resize(32, '\0');
    EXPECT_EQ(result.output, expected);
}

TEST(CProxyConfigurationTest, UnreadablePasswordFieldsLoadWithoutPassword)
{
    const Strings fields = {L"not base64!", L"QUJD", L"QUJDREVGR0hJSktMTU5P", L"\u00e9"};
    for (const std::wstring& field : fields)
    {
        SCOPED_TRACE(std::string(field.begin(), field.end()));
        const auto proxy = CProxyConfiguration::FromStoredForm(L"h:1;u;" + field);
        ASSERT_TRUE(proxy);
        EXPECT_EQ(proxy->user.value_or(L"-"), L"u");
        EXPECT_EQ(proxy->password.value_or(L"-"), L"");
    }
}

TEST(CProxyConfigurationTest, AddressSplitting)
{
    struct Row
    {
        std::wstring text;
        std::wstring host;
        std::optional<std::uint16_t> port;
    };
    const std::vector<Row> rows = {
        {L"h:8080", L"h", 8080},
        {L"h", L"h", std::nullopt},
        {L"h:", L"h", std::nullopt},
        {L"h:65536", L"h", std::nullopt},
        {L"h:-1", L"h", std::nullopt},
        {L"::1:80", L"::1", 80},
        {L":0", L"", 0},
        {L"", L"", std::nullopt},
    };
    for (const Row& row : rows)
    {
        const auto split = klclientbase::SplitProxyAddress(row.text);
        EXPECT_EQ(split.host, row.host);
        EXPECT_EQ(split.port, row.port);
    }
}

}  // namespace
}  // namespace klnetwork
