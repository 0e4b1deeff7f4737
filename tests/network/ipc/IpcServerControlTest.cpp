// Control commands of the IPC server that reach past it: provider
// registrations through the secure channel and the settings reload.

#include <gtest/gtest.h>

#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "crypto/legacy/CEncryption.h"
#include "settings/classes/MachineSettings.h"
#include "tests/network/ipc/IpcServerFixture.h"

namespace kltest
{
namespace
{

using klhelper::BCommand;
namespace control = klhelper::ipccontrol;

// A provider registration as the interface sends it; `withId` adds the
// command ID the answer refers to.
BCommand ProviderRegistration(std::optional<std::uint32_t> action,
                              std::optional<std::uint32_t> providerType,
                              std::optional<std::uint32_t> value, bool withId)
{
    BCommand command(72);
    const std::uint8_t controlClass = 1;
    command.AddParam(BCommand::kParamCommandClass, &controlClass, 1);
    command.AddParamUInt(klhelper::ipclink::ParamTargetMask, 1);
    if (withId)
    {
        command.AddParamUInt(BCommand::kParamCommandId, BCommand::NewCommandID());
    }
    if (action)
    {
        command.AddParamUInt(control::providerregistration::kAction, *action);
    }
    if (providerType)
    {
        command.AddParamUInt(control::providerregistration::kProviderType, *providerType);
    }
    if (value)
    {
        command.AddParamUInt(control::providerregistration::kValue, *value);
    }
    command.AddParam(control::providerregistration::kName, std::wstring(L"support-code"));
    return command;
}

TEST_F(IpcServerTest, ProviderRegistrationsGoToTheBackendAndAreAnswered)
{
    struct Case
    {
        const char* name;
        std::optional<std::uint32_t> action;
        std::optional<std::uint32_t> providerType;
        std::optional<std::uint32_t> value;
        bool withId;
        std::pair<bool, int> sendResult;
        // Type and class of what goes to the backend; 0 when nothing.
        std::uint8_t backendType;
        // The answer's status; 0 when no answer.
        std::uint32_t status;
        std::vector<std::wstring> instantSupport;
    };
    const Case cases[] = {
        {"register, sent", 0u, 5u, 9u, true, {true, 0}, 1, 1, {}},
        {"register without value", 0u, 5u, std::nullopt, true, {true, 0}, 1, 1, {}},
        {"register, not sent", 0u, 5u, 9u, true, {false, 0}, 1, 2, {}},
        {"register, backend error", 0u, 5u, 9u, true, {true, 7}, 1, 3, {}},
        {"unregister", 1u, 5u, 9u, true, {true, 0}, 3, 1, {}},
        {"instant-support register",
         0u,
         17u,
         std::nullopt,
         true,
         {true, 0},
         1,
         1,
         {L"register support-code"}},
        {"instant-support register fails", 0u, 17u, std::nullopt, true, {false, 0}, 1, 2, {}},
        {"instant-support unregister", 1u, 17u, std::nullopt, true, {true, 0}, 3, 1, {L"remove"}},
        {"no command ID: done, not answered", 0u, 5u, 9u, false, {true, 0}, 1, 0, {}},
        {"action missing", std::nullopt, 5u, 9u, true, {true, 0}, 0, 2, {}},
        {"provider type missing", 0u, std::nullopt, 9u, true, {true, 0}, 0, 2, {}},
        {"unknown action", 2u, 5u, 9u, true, {true, 0}, 0, 0, {}},
    };
    StartServer();
    auto gui = Registered(2, 501);
    const auto id = [&]
    {
        auto count = gui->SendControl(64);
        EXPECT_TRUE(count);
        return gui->ReceiveUntil(1, 64);
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        {
            std::lock_guard<std::mutex> lock(neighbours->mutex);
            neighbours->secureSends.clear();
            neighbours->instantSupport.clear();
            neighbours->secureResult = test.sendResult;
        }
        ASSERT_TRUE(gui->Send(
            ProviderRegistration(test.action, test.providerType, test.value, test.withId)));
        if (test.status != 0)
        {
            const auto answer = gui->ReceiveUntil(1, 73);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->GetParamUInt(control::providerregistration::kStatus).second,
                      test.status);
            EXPECT_TRUE(answer->HasParam(BCommand::kParamRequestId));
        }
        // A request after it: when its answer is here, the registration
        // was handled completely.
        ASSERT_TRUE(id());
        std::lock_guard<std::mutex> lock(neighbours->mutex);
        for (const BCommand& arrived : gui->Arrived())
        {
            EXPECT_NE(arrived.GetCommandType(), 73) << "an answer nobody asked for";
        }
        if (test.backendType == 0)
        {
            EXPECT_TRUE(neighbours->secureSends.empty());
        }
        else
        {
            ASSERT_EQ(neighbours->secureSends.size(), 1u);
            const auto& sent = neighbours->secureSends.front();
            EXPECT_EQ(sent.destination, 13u);
            EXPECT_NE(sent.sender, 0u);
            EXPECT_EQ(sent.command.GetCommandType(), test.backendType);
            EXPECT_EQ(sent.command.GetParamUChar(BCommand::kParamCommandClass).second, 19);
            EXPECT_EQ(sent.command.GetParamUInt(1).second, *test.providerType);
            EXPECT_EQ(sent.command.HasParam(3), test.value.has_value());
            // The name travels with a registration only.
            EXPECT_EQ(sent.command.HasParam(2), test.backendType == 1);
        }
        std::vector<std::wstring> instant = neighbours->instantSupport;
        for (auto& entry : instant)
        {
            // The removal names the sender's numeric ID.
            if (entry.rfind(L"remove ", 0) == 0)
            {
                entry = L"remove";
            }
        }
        EXPECT_EQ(instant, test.instantSupport);
    }
}

// A reload takes what another process stored meanwhile and hands every
// synchronised setting to every linked process, then answers.
// Data for a partner goes to the master enciphered to the partner's public
// key (mark 49), in PKCS#1 blocks the key's owner opens; with a key that does
// not load nothing leaves, rather than the data in the clear.
TEST_F(IpcServerTest, DataForAPartnerLeavesOnlyEncipheredToItsKey)
{
    klhelper::CEncryption::GeneratePrivateKeys();
    std::uint8_t blob[148];
    std::uint32_t blobLength = sizeof blob;
    ASSERT_TRUE(klhelper::CEncryption::GetPublicKeyBlob(0, blob, blobLength));
    StartServer();
    auto gui = Registered(2, 501);
    std::vector<std::uint8_t> data(300);
    for (std::size_t i = 0; i < data.size(); ++i)
    {
        data[i] = static_cast<std::uint8_t>(i * 7);
    }
    BCommand request;
    namespace partnerdata = control::dataforpartner;
    request.AddParamUInt(partnerdata::kKind, 17);
    request.AddParamUInt(partnerdata::kPartner, 123456789);
    request.AddParam(partnerdata::kData, data.data(), static_cast<std::int32_t>(data.size()));
    request.AddParamUInt(partnerdata::kValue, 8);
    request.AddParamUInt(partnerdata::kValue2, 9);
    {
        std::lock_guard<std::mutex> lock(neighbours->mutex);
        neighbours->partnerKey = {true,
                                  std::string(reinterpret_cast<const char*>(blob), blobLength)};
    }
    ASSERT_TRUE(gui->SendControl(58, 1, request));
    ASSERT_TRUE(WaitUntil([&] { return neighbours->ToMasterCount() == 1; }));
    BCommand sent;
    {
        std::lock_guard<std::mutex> lock(neighbours->mutex);
        sent = neighbours->toMaster[0];
    }
    namespace master = partnerdata::master;
    EXPECT_EQ(sent.GetCommandType(), master::kType);
    EXPECT_EQ(sent.GetParamUInt(klhelper::ipclink::ParamEncryptionMode).second, 2u);
    EXPECT_EQ(sent.GetParamUInt(master::kKind).second, 17u);
    EXPECT_EQ(sent.GetParamUInt(master::kPartner).second, 123456789u);
    EXPECT_EQ(sent.GetParamUChar(master::kMark).second, 49);
    EXPECT_EQ(sent.GetParamUInt(master::kValue).second, 8u);
    EXPECT_EQ(sent.GetParamUInt(master::kValue2).second, 9u);
    const klhelper::ByteArrayTuple sealed = sent.GetParam(master::kData);
    // Three blocks of at most 117 bytes each.
    ASSERT_EQ(sealed.Length(), 3u * 128u);
    std::vector<std::uint8_t> opened(sealed.Data(), sealed.Data() + sealed.Length());
    std::uint32_t openedLength = sealed.Length();
    ASSERT_TRUE(klhelper::CEncryption::RSADecrypt(opened.data(), openedLength));
    opened.resize(openedLength);
    EXPECT_EQ(opened, data);

    struct KeyCase
    {
        const char* name;
        bool ok;
        std::string key;
    };
    for (const KeyCase& test :
         {KeyCase{"refused", false, std::string()}, KeyCase{"not a key", true, "not a key blob"},
          KeyCase{"header only", true, std::string(reinterpret_cast<const char*>(blob), 20)}})
    {
        SCOPED_TRACE(test.name);
        {
            std::lock_guard<std::mutex> lock(neighbours->mutex);
            neighbours->partnerKey = {test.ok, test.key};
        }
        ASSERT_TRUE(gui->SendControl(58, 1, request));
        // The echo is answered after the request was handled.
        ASSERT_TRUE(gui->SendControl(53));
        ASSERT_TRUE(gui->ReceiveUntil(1, 53));
        EXPECT_EQ(neighbours->ToMasterCount(), 1u);
    }
}

TEST_F(IpcServerTest, ASettingsReloadReadsTheStoreAndPushesTheSettings)
{
    StartServer();
    settings->LoadMachineSettings(0, 0);
    std::wstring key;
    settings->SendAllMachineSettings(
        [&](const BCommand& setting)
        {
            const std::wstring name = setting.GetParamString(control::setting::kKey).second;
            if (key.empty() && settings->GetPropertyValue(name).Kind() == klhelper::PropertyKindInt)
            {
                key = name;
            }
            return true;
        });
    ASSERT_FALSE(key.empty());
    const int changed = settings->GetInt(key) + 41;
    auto gui = Registered(2, 501);
    auto desktop = Registered(4, 501);
    {
        // Another process of the machine stores a new value.
        klnetwork::MachineSettings other;
        other.LoadMachineSettings(0, 0);
        other.SetProperty(key, changed, false, klhelper::ChangedByUser);
    }
    ASSERT_TRUE(gui->SendControl(35));
    ASSERT_TRUE(gui->ReceiveUntil(1, 35));
    EXPECT_EQ(settings->GetInt(key), changed);
    const auto pushed = [&](IpcTestPeer& peer)
    {
        for (const BCommand& arrived : peer.Arrived())
        {
            if (arrived.GetCommandType() == 3 &&
                arrived.GetParamString(control::setting::kKey).second == key &&
                arrived.GetParamInt(control::setting::kValue).second == changed)
            {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(pushed(*gui));
    ASSERT_TRUE(desktop->SendControl(64));
    ASSERT_TRUE(desktop->ReceiveUntil(1, 64));
    EXPECT_TRUE(pushed(*desktop));
}

// The interface's table of failed logins: records of partner IDs and of
// partner addresses (parameter 7) are apart even for the same number; a
// write-back adds the increases and replaces the failures, a removal erases
// only its own kind.
TEST_F(IpcServerTest, TheBlockTableKeepsAddressRecordsApartFromPartnerIds)
{
    StartServer();
    auto gui = Registered(2, 501);
    constexpr std::uint32_t kKey = 0x0A000117;
    const auto send = [&](bool byAddress, bool fetch, std::uint32_t blockedUntil,
                          std::uint32_t blockCount, std::uint32_t failed, bool remove)
    {
        BCommand command;
        namespace block = control::blockinformation;
        command.AddParamUInt(block::kId, kKey);
        const std::uint8_t query = fetch ? 1 : 0;
        command.AddParam(block::kQuery, &query, 1);
        if (byAddress)
        {
            const std::uint8_t yes = 1;
            command.AddParam(block::kByAddress, &yes, 1);
        }
        if (!fetch)
        {
            command.AddParamUInt(block::kBlockedUntil, blockedUntil);
            command.AddParamUInt(block::kBlockCount, blockCount);
            command.AddParamUInt(block::kFailedAttempts, failed);
            const std::uint8_t removal = remove ? 1 : 0;
            command.AddParam(block::kRemove, &removal, 1);
        }
        EXPECT_TRUE(gui->SendControl(46, 1, command));
    };
    const auto fetched = [&](bool byAddress)
    {
        send(byAddress, true, 0, 0, 0, false);
        const auto answer = gui->ReceiveUntil(1, 46);
        EXPECT_TRUE(answer);
        namespace block = control::blockinformation;
        return answer
                   ? std::vector<std::uint32_t>{answer->GetParamUInt(block::kBlockedUntil).second,
                                                answer->GetParamUInt(block::kBlockCount).second,
                                                answer->GetParamUInt(block::kFailedAttempts).second}
                   : std::vector<std::uint32_t>{};
    };
    send(true, false, 1030, 1, 0, false);
    send(false, false, 0, 0, 3, false);
    EXPECT_EQ(fetched(true), (std::vector<std::uint32_t>{1030, 1, 0}));
    EXPECT_EQ(fetched(false), (std::vector<std::uint32_t>{0, 0, 3}));
    send(true, false, 61, 1, 1, false);
    EXPECT_EQ(fetched(true), (std::vector<std::uint32_t>{1091, 2, 1}));
    send(false, false, 0, 0, 0, true);
    EXPECT_EQ(fetched(false), (std::vector<std::uint32_t>{0, 0, 0}));
    EXPECT_EQ(fetched(true), (std::vector<std::uint32_t>{1091, 2, 1}));
}

}  // namespace
}  // namespace kltest
