// The interface's name cache over the contact tree: the names of an ID, the
// name push that answers another process's request (its texts checked
// byte for byte against python3's UTF-16LE), and a session partner named
// by the alias of the list.
#include "gui/contacts/CNameCacheGUI.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "tests/gui/support/LinkedInterface.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScopedEdition.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{
namespace namecache = klhelper::ipccontrol::namecache;

constexpr std::uint32_t kDesk = 123456789;
constexpr std::uint32_t kCarolsLaptop = 1000003;
constexpr std::uint32_t kNobody = 999;
const std::wstring kDeskAlias = L"Bob's d\u00e9sk \U0001F600";

std::string Hex(const klhelper::ByteArrayTuple& bytes)
{
    static const char* const kDigits = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < bytes.Length(); ++i)
    {
        hex += kDigits[bytes.Data()[i] >> 4];
        hex += kDigits[bytes.Data()[i] & 0xf];
    }
    return hex;
}

// A root with two groups: the desk as a computer in both (the first one's
// alias counts), Carol signed in on her laptop, Dave signed in on the desk.
class NameCacheTest : public ::testing::Test
{
protected:
    NameCacheTest()
    {
        klshared::CNameCache::Release();
        EXPECT_TRUE(m_settings->LoadUserSettings());
        klshared::SetUserSettings(m_settings);
        klgui::CBListRoot::SetInstance(m_root);
        AddGroup(1, L"Friends");
        AddGroup(2, L"Work");
        AddEntry(10, 1, kDesk, 0, kDeskAlias);
        AddEntry(11, 1, 0, 500, L"Carol");
        AddMachine(11, kCarolsLaptop, 77);
        AddEntry(20, 2, kDesk, 0, L"Second desk");
        AddEntry(21, 2, 0, 501, L"Dave");
        AddMachine(21, kDesk, 78);
    }
    ~NameCacheTest() override
    {
        klshared::CNameCache::Release();
        klgui::CBListRoot::SetInstance(nullptr);
        klshared::SetUserSettings(nullptr);
    }

    void AddGroup(std::uint32_t id, const std::wstring& name)
    {
        klbuddytypes::GroupRecord group;
        group.groupID = id;
        group.name = name;
        ASSERT_TRUE(m_root->AddGroup(group));
    }
    void AddEntry(std::uint32_t entry, std::uint32_t group, std::uint32_t client,
                  std::uint32_t account, const std::wstring& alias)
    {
        klbuddytypes::EntryRecord record;
        record.entryID = entry;
        record.groupID = group;
        record.clientID = client;
        record.accountID = account;
        record.alias = alias;
        ASSERT_TRUE(m_root->AddBuddy(record));
    }
    void AddMachine(std::uint32_t entry, std::uint32_t client, std::uint32_t machine)
    {
        klbuddytypes::MachineRecord record;
        record.entryID = entry;
        record.clientID = client;
        record.machineID = machine;
        ASSERT_TRUE(m_root->AddMachine(record));
    }

    kltest::SettingsTestHome m_home;
    std::shared_ptr<kltest::RecordingIpcEndpoint> m_endpoint =
        std::make_shared<kltest::RecordingIpcEndpoint>(2, 5);
    kltest::ScopedIpcEndpoint m_scope{m_endpoint};
    std::shared_ptr<kltest::TestUserSettings> m_settings =
        std::make_shared<kltest::TestUserSettings>();
    std::shared_ptr<klgui::CBListRoot> m_root = klgui::CBListRoot::Create();
};

TEST_F(NameCacheTest, TheNamesOfAnIDComeFromTheTree)
{
    ASSERT_TRUE(klgui::CNameCacheGUI::Create());
    EXPECT_FALSE(klgui::CNameCacheGUI::Create()) << "the first cache stays";
    const auto cache = klshared::CNameCache::GetInstance();
    ASSERT_NE(nullptr, cache);
    const struct
    {
        std::uint32_t id;
        std::wstring computer;
        std::wstring contact;
        std::wstring name;
    } cases[] = {
        {kDesk, kDeskAlias, L"Dave", kDeskAlias},
        {kCarolsLaptop, L"", L"Carol", L"Carol"},
        {kNobody, L"", L"", L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.computer, cache->GetPrimaryName(c.id));
        EXPECT_EQ(c.contact, cache->GetSecondaryName(c.id));
        EXPECT_EQ(L"", cache->GetPreferredName(c.id));
        EXPECT_EQ(c.name, cache->GetName(c.id, true));
        EXPECT_EQ(c.name, cache->GetName(c.id, false));
    }
    // Without the tree nothing is known.
    klgui::CBListRoot::SetInstance(nullptr);
    EXPECT_EQ(L"", cache->GetName(kDesk, false));
}

TEST_F(NameCacheTest, ARequestIsAnsweredWithBothNamesAsTerminatedUtf16)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    klgui::CNameCacheGUI cache;
    const struct
    {
        const char* what;
        std::vector<std::uint8_t> parameter1;  // empty: absent
        std::uint32_t id;
        std::wstring contact;
        std::wstring computer;
    } cases[] = {
        {"the desk", {0x15, 0xcd, 0x5b, 0x07}, kDesk, L"Dave", kDeskAlias},
        {"Carol's laptop, bytes beyond the ID",
         {0x43, 0x42, 0x0f, 0x00, 0xff},
         kCarolsLaptop,
         L"Carol",
         L""},
        {"nobody", {0xe7, 0x03, 0x00, 0x00}, kNobody, L"", L""},
        {"three bytes", {0x15, 0xcd, 0x5b}, 0, L"", L""},
        {"no parameter", {}, 0, L"", L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto request = std::make_shared<klhelper::BCommand>(62, 1, nullptr);
        if (!c.parameter1.empty())
        {
            request->AddParam(namecache::kNumericId, c.parameter1.data(),
                              static_cast<std::int32_t>(c.parameter1.size()));
        }
        m_endpoint->TakeSent();  // what the settings exchanged before
        cache.HandleNameCacheRequest(request);
        const auto sent = m_endpoint->TakeSent();
        ASSERT_EQ(1u, sent.size());
        const klhelper::BCommand& push = sent[0].command;
        EXPECT_EQ(4u, sent[0].mask) << "to the desktop process, not to the service or back";
        EXPECT_EQ(63, push.GetCommandType());
        EXPECT_EQ(1, push.GetParamUChar(klhelper::BCommand::kParamCommandClass).second);
        const klhelper::ByteArrayTuple id = push.GetParam(namecache::kNumericId);
        ASSERT_EQ(4u, id.Length());
        EXPECT_EQ(c.id, static_cast<std::uint32_t>(id.Data()[0]) |
                            static_cast<std::uint32_t>(id.Data()[1]) << 8 |
                            static_cast<std::uint32_t>(id.Data()[2]) << 16 |
                            static_cast<std::uint32_t>(id.Data()[3]) << 24);
        const auto python = kltest::RunPython(
            "import sys\n"
            "for a in sys.argv[1:]: print((a.encode('utf-16-le') + b'\\0\\0').hex())",
            {klhelper::WStringToUtf8(c.contact), klhelper::WStringToUtf8(c.computer)});
        ASSERT_TRUE(python.has_value());
        const auto newline = python->find('\n');
        EXPECT_EQ(python->substr(0, newline), Hex(push.GetParam(namecache::kContactName)))
            << "the contact's name";
        EXPECT_EQ(python->substr(newline + 1, python->size() - newline - 2),
                  Hex(push.GetParam(namecache::kComputerName)))
            << "the computer's name";
    }
    // Nothing to answer, or nobody to answer to.
    m_endpoint->TakeSent();
    cache.HandleNameCacheRequest(nullptr);
    EXPECT_TRUE(m_endpoint->TakeSent().empty());
    klshared::SetSettingsIpcEndpoint(nullptr);
    cache.HandleNameCacheRequest(std::make_shared<klhelper::BCommand>(62, 1, nullptr));
}

// The interface's end of the link hands another process's request to the
// installed cache, which answers it.
TEST_F(NameCacheTest, TheLinkHandsARequestToTheInstalledCache)
{
    ASSERT_TRUE(klgui::CNameCacheGUI::Create());
    kltest::LinkedInterface network;
    m_endpoint->TakeSent();
    klhelper::BCommand request(62, 1, nullptr);
    request.AddParamUInt(namecache::kNumericId, kCarolsLaptop);
    network.Send(request);
    network.Settle();
    std::vector<klhelper::BCommand> pushes;
    for (const auto& sent : m_endpoint->TakeSent())
    {
        if (sent.command.GetCommandType() == 63)
        {
            pushes.push_back(sent.command);
        }
    }
    ASSERT_EQ(1u, pushes.size());
    EXPECT_EQ(kCarolsLaptop, pushes[0].GetParamUInt(namecache::kNumericId).second);
    EXPECT_EQ(L"Carol", pushes[0].GetParamString(namecache::kContactName).second);
}

// A partner of a session is named by the alias the list gives its ID.
TEST_F(NameCacheTest, ASessionPartnerInTheListIsNamedByItsAlias)
{
    kltest::ScopedEdition edition(2);
    ASSERT_TRUE(klgui::CNameCacheGUI::Create());
    using Script = kltest::ScriptedNetworkSide;
    constexpr std::uint32_t kSession = 4712;
    const klhelper::ParticipantIdentifier own(100, kSession);
    const klhelper::ParticipantIdentifier desk(kDesk, kSession);
    const klhelper::ParticipantIdentifier carol(kCarolsLaptop, kSession);
    const klhelper::ParticipantIdentifier stranger(kNobody, kSession);
    const auto connectParam = klshared::CreateConnectParam(nullptr, false);
    connectParam->sessionID = kSession;
    connectParam->connectionMode = 1;
    const auto manager = connectParam->GetParticipantManager();
    manager->SetMyParticipantIdentifier(own);
    manager->SetSynchronisationRunning();
    for (const Script::Command& command :
         {Script::Participant(own, 4, L"Me"), Script::Participant(desk, 2, L"DESKTOP-7"),
          Script::Participant(carol, 2, L"carol-laptop"),
          Script::Participant(stranger, 2, L"somebody"), Script::SynchronizationComplete()})
    {
        manager->Received_MeetingCommand(command);
    }
    // Flag 32 asks the name cache.
    EXPECT_EQ(kDeskAlias, manager->GetParticipantDisplayName(desk, 32));
    EXPECT_EQ(L"Carol", manager->GetParticipantDisplayName(carol, 32));
    EXPECT_EQ(L"somebody", manager->GetParticipantDisplayName(stranger, 32));
}

}  // namespace
