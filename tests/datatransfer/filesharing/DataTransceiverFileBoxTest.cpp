/*
 * Tests the file box of a data transceiver manager: how its instance is made, which side picks the
 * transceiver id, and how commands reach the instance. The fixture installs a process-wide factory
 * that hands out recording fakes, builds a manager with the file box feature and removes the
 * factory again at the end. The two tests at the bottom run without the fixture, so they get the
 * real stream instance, and they rely on that removal. An id of 0 stands for a side that has not
 * made or received one. Where an id is known, the manager must report kind 1 for it, although
 * instances are asked for with kind 2.
 */
#include "datatransfer/filesharing/DataTransceiverFileBox.h"
#include "datatransfer/filesharing/FileBoxStreamInstance.h"

#include <gtest/gtest.h>

#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "datatransfer/transceiver/DataTransceiverManager.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/datatransfer/FakeFileBoxInstance.h"
#include "tests/support/datatransfer/FileShareSession.h"

namespace kldatatransceiver
{
namespace
{
using klhelper::ParticipantIdentifier;
using Script = kltest::ScriptedNetworkSide;

// The two participants differ in the first number alone, so a comparison that looked at the second
// would take them for the same one.
const ParticipantIdentifier kMe(11, 9);
const ParticipantIdentifier kOther(12, 9);

class DataTransceiverFileBoxTest : public ::testing::Test
{
protected:
    // The members declared further down are already built when this body runs, so link and manager
    // can be used here.
    DataTransceiverFileBoxTest()
    {
        DataTransceiverFileBox::SetInstanceFactory(
            link->Factory([](const DataTransceiverFileBox::InstanceParameters&) { return kMe; }));
        manager->CreateInstances(nullptr, DataTransceiverManager::kFeatureFileBox);
    }
    // The factory is static and would outlive the test. Passing null brings back the default one,
    // which the stream tests below depend on.
    ~DataTransceiverFileBoxTest() override { DataTransceiverFileBox::SetInstanceFactory(nullptr); }

    // Returns null when the instance is missing or is not the fake. A failed EXPECT does not stop
    // the test, so a caller that dereferences the result should assert it first.
    std::shared_ptr<kltest::FakeFileBoxInstance> Create(const kltest::FileShareSession& session)
    {
        EXPECT_TRUE(FileBox()->CreateInstance(2, nullptr, session.connectParam,
                                              DataTransceiverFileBox::kMaxFileSize, {}));
        return std::dynamic_pointer_cast<kltest::FakeFileBoxInstance>(FileBox()->GetInstance(0));
    }
    std::shared_ptr<DataTransceiverFileBox> FileBox() const { return manager->GetFileBox(); }

    const std::shared_ptr<kltest::FakeFileBoxLink> link =
        std::make_shared<kltest::FakeFileBoxLink>();
    const std::shared_ptr<DataTransceiverManager> manager =
        std::make_shared<DataTransceiverManager>();
};

TEST_F(DataTransceiverFileBoxTest, OnlyKindTwoMakesAnInstanceWithTheFileBoxParameters)
{
    const kltest::FileShareSession session(1, 1, kMe, {{kMe, 1}, {kOther, 2}});
    // Kind 1 is refused and must leave nothing behind, which the lookup on the next line confirms.
    EXPECT_FALSE(FileBox()->CreateInstance(1, nullptr, session.connectParam, 5, {}));
    EXPECT_FALSE(FileBox()->GetInstance(2));
    const auto instance = Create(session);
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->Parameters().kind, 1u);
    EXPECT_EQ(instance->Parameters().secondKind, 2u);
    // 25 * 1024 * 1024 = 26214400, the value of kMaxFileSize that Create passed in.
    EXPECT_EQ(instance->Parameters().maxFileSize, 26214400u);
    // The parameters refer to the connection weakly, so it has to be locked for the comparison;
    // the session keeps it alive here.
    EXPECT_EQ(instance->Parameters().connectParam.lock(), session.connectParam);
}

TEST_F(DataTransceiverFileBoxTest, TheInitiatingSideMakesTheIdAndTheOtherAdoptsIt)
{
    struct Case
    {
        const char* name;
        std::uint32_t mode;
        std::vector<std::pair<ParticipantIdentifier, std::uint32_t>> participants;
        bool allCapabilities;
        bool initiates;
    };
    // The participant values combine as flags: 1 presents, 2 views, 4 organizes, so 5 is an
    // organizer who presents. In mode 1 the presenter initiates; in mode 9 the organizer does so
    // when presenting and alone. With all capabilities being alone decides, so the last row
    // expects the opposite of the first for the same mode and participants.
    const Case cases[] = {
        {"remote-control presenter", 1, {{kMe, 1}, {kOther, 2}}, false, true},
        {"remote-control viewer", 1, {{kMe, 2}, {kOther, 1}}, false, false},
        {"meeting organizer and presenter alone", 9, {{kMe, 5}}, false, true},
        {"meeting organizer alone, not presenting", 9, {{kMe, 4}}, false, false},
        {"meeting organizer with a participant", 9, {{kMe, 5}, {kOther, 2}}, false, false},
        {"all capabilities: organizer alone", 9, {{kMe, 4}}, true, true},
        {"all capabilities: presenter with a partner", 1, {{kMe, 1}, {kOther, 2}}, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new manager for each row, so that an id made by one row cannot be taken over by the
        // next. The fixture's static factory still applies, hence the fakes.
        const auto fresh = std::make_shared<DataTransceiverManager>();
        fresh->CreateInstances(nullptr, DataTransceiverManager::kFeatureFileBox);
        kltest::FileShareSession session(2, c.mode, kMe, c.participants);
        if (c.allCapabilities)
        {
            // The mode flags as the network side announces them (111).
            auto flags = Script::Manager(237);
            flags->AddParamUInt(205, 111);
            session.Feed(flags);
            // Checks the precondition before the instance is made. If the flags had not taken
            // effect, the last row would be judged by the ordinary rule and fail for a misleading
            // reason.
            ASSERT_TRUE(session.connectParam->GetParticipantManager()->IsAllCapabilitiesMode());
        }
        ASSERT_TRUE(fresh->GetFileBox()->CreateInstance(2, nullptr, session.connectParam, 1, {}));
        const auto instance = std::dynamic_pointer_cast<kltest::FakeFileBoxInstance>(
            fresh->GetFileBox()->GetInstance(2));
        const std::uint32_t id = instance->GetDataTransceiverId();
        // The initiating side has an id and has sent its Init as soon as CreateInstance returns;
        // the other side still has 0 and has sent nothing.
        EXPECT_EQ(id != 0, c.initiates);
        EXPECT_EQ(instance->calls, c.initiates ? std::vector<std::wstring>{L"SendInit"}
                                               : std::vector<std::wstring>{});
        if (c.initiates)
        {
            EXPECT_EQ(fresh->GetDataTransceiverKind(id), 1u);
        }
    }
    EXPECT_FALSE(DataTransceiverFileBox::CanInitiate(nullptr));
}

TEST_F(DataTransceiverFileBoxTest, ThePartnersInitMovesTheRegisteredIdAndCommandsWaitForTheInstance)
{
    // This side views and the partner presents, so no id is made here and the ones seen below come
    // from outside.
    const kltest::FileShareSession session(3, 1, kMe, {{kMe, 2}, {kOther, 1}});
    // Before the instance: the id is kept and registered, Infos are dropped.
    FileBox()->SetDataTransceiverId(77);
    EXPECT_EQ(manager->GetDataTransceiverKind(77), 1u);
    auto infos = std::make_shared<klhelper::BCommand>(62, 4, nullptr);
    infos->AddParamUInt(1, 77);
    manager->ProcessCommand(infos);

    const auto instance = Create(session);
    // The recorded calls are empty as well: the Infos sent before the instance existed were not
    // kept for it, and knowing an id does not make this side send an Init.
    EXPECT_EQ(instance->GetDataTransceiverId(), 77u) << "made with the known id";
    EXPECT_TRUE(instance->calls.empty());
    // The manager does not know 78 yet. The Init therefore names the kind too, as a single byte in
    // parameter 2.
    auto init = std::make_shared<klhelper::BCommand>(61, 4, nullptr);
    init->AddParamUInt(1, 78);
    const std::uint8_t kind = 1;
    init->AddParam(2, &kind, 1);
    manager->ProcessCommand(init);
    EXPECT_EQ(instance->GetDataTransceiverId(), 78u);
    EXPECT_EQ(manager->GetDataTransceiverKind(77), DataTransceiverManager::kUnknownKind);
    EXPECT_EQ(manager->GetDataTransceiverKind(78), 1u);
    // The same command is used again, so the old id must go before the new one is added under
    // number 1.
    infos->RemoveParam(1);
    infos->AddParamUInt(1, 78);
    manager->ProcessCommand(infos);
    // Exactly one entry proves that the early Infos were not replayed later and that the Init
    // itself was not passed on as Infos.
    EXPECT_EQ(instance->calls, std::vector<std::wstring>{L"ProcessInfos 62"});
}

// A plain TEST, so the fixture's factory is not installed and the default one makes the instance.
TEST(DataTransceiverFileBoxStreamsTest, WithoutAnotherFactoryTheInstanceRunsOverSessionStreams)
{
    const auto manager = std::make_shared<DataTransceiverManager>();
    manager->CreateInstances(nullptr, DataTransceiverManager::kFeatureFileBox);
    const kltest::FileShareSession session(4, 1, kMe, {{kMe, 1}});
    EXPECT_TRUE(manager->GetFileBox()->CreateInstance(2, nullptr, session.connectParam, 4096, {}));
    const auto instance =
        std::dynamic_pointer_cast<FileBoxStreamInstance>(manager->GetFileBox()->GetInstance(2));
    ASSERT_TRUE(instance);
    // The presenter made the id; without a channel its Init did not go out.
    EXPECT_NE(instance->GetDataTransceiverId(), 0u);
    EXPECT_EQ(instance->GetDataTransceiverId(), manager->GetFileBox()->GetDataTransceiverId());
    EXPECT_FALSE(instance->IsInitialised());
    EXPECT_EQ(instance->GetMaxFileSize(), 4096u);
    EXPECT_EQ(instance->GetSharedFileCount(), 0);
    EXPECT_TRUE(instance->GetLocalFileInfos().empty());
}

// The interface attaches to a file box after its instance was made and lets
// go before it ends: events without an attached interface are no fault, and
// letting go tells the interface nothing.
TEST(DataTransceiverFileBoxStreamsTest, EventsWithoutAnAttachedInterfaceAreNoFault)
{
    const kltest::LogFileCapture log(klhelper::LogLevelDebug);
    const kltest::TempDir folder;
    // Declared outside the block because the callback keeps a reference to it: anything reported
    // while the instance is being destroyed would still land here and fail the check.
    std::vector<std::uint32_t> events;
    {
        const auto manager = std::make_shared<DataTransceiverManager>();
        manager->CreateInstances(nullptr, DataTransceiverManager::kFeatureFileBox);
        const kltest::FileShareSession session(4, 9, kMe, {{kMe, 1}});
        ASSERT_TRUE(
            manager->GetFileBox()->CreateInstance(2, nullptr, session.connectParam, 4096, {}));
        const auto instance = manager->GetFileBox()->GetInstance(2);
        ASSERT_TRUE(instance);
        // A folder is refused with event 15, before and after attaching.
        EXPECT_FALSE(instance->AddFile(klhelper::Utf8ToWString(folder.Path()), false));
        instance->SetFileEventCallback(
            [&events](const LegacyFileEventObject& event)
            {
                events.push_back(event.GetType());
                return 0u;
            });
        EXPECT_FALSE(instance->AddFile(klhelper::Utf8ToWString(folder.Path()), false));
    }
    // The first refusal came before the callback and is missing here. The recorded events start
    // with a 2, followed by the 15 of the second refusal, and the teardown adds nothing.
    EXPECT_EQ(events, (std::vector<std::uint32_t>{2, 15}));
    EXPECT_EQ(log.CountContaining("!!!"), 0u) << log.Text();
    // The single line belongs to the first AddFile. A second one would mean that the teardown had
    // raised an event too.
    EXPECT_EQ(log.CountContaining("DataTransceiver.CallGuiCallback: callback empty"), 1u);
}

}  // namespace
}  // namespace kldatatransceiver
