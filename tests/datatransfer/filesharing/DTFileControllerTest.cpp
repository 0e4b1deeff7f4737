#include "datatransfer/filesharing/DTFileController.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <filesystem>

#include "datatransfer/cloudstorage/CloudStorageFileController.h"
#include "datatransfer/filesharing/DataTransceiverFileBox.h"
#include "datatransfer/filesharing/FileInfoContainer.h"
#include "datatransfer/transceiver/DataTransceiverManager.h"
#include "tests/support/FileDigest.h"
#include "tests/support/TempDir.h"
#include "tests/support/datatransfer/FakeFileBoxInstance.h"
#include "tests/support/datatransfer/FileShareSession.h"

namespace kldatatransceiver
{
namespace FileSharing
{
namespace
{
using klhelper::ParticipantIdentifier;
using Script = kltest::ScriptedNetworkSide;
using Lines = std::vector<std::string>;

constexpr std::uint32_t kPresenterRole = 1;
constexpr std::uint32_t kViewerRole = 2;
constexpr std::uint32_t kOrganizerRole = 4;

std::string WriteFile(const std::filesystem::path& path, std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
    {
        byte = static_cast<char>(random());
    }
    std::ofstream(path.string(), std::ios::binary) << bytes;
    return path.string();
}

// One participant's side: the session, its data-transceiver manager with the
// file box and the controllers, the widget's observer, the file box's
// instance.
struct Side
{
    Side(std::uint32_t sessionId, std::uint32_t mode, const ParticipantIdentifier& me,
         const std::vector<std::pair<ParticipantIdentifier, std::uint32_t>>& participants)
        : session(sessionId, mode, me, participants), own(me)
    {
        manager->CreateInstances(nullptr, DataTransceiverManager::kFeatureFileBox);
        manager->SetSessionOptions(1, nullptr, session.connectParam, false);
        controller = manager->GetFileShareController().lock();
        controller->AddObserver(observer);
    }

    // The file box makes its instance and the controller takes it.
    void Start()
    {
        MakeInstance();
        controller->InitDataTransceiver();
        instance = std::dynamic_pointer_cast<kltest::FakeFileBoxInstance>(
            manager->GetFileBox()->GetInstance(DataTransceiverFileBox::kInstanceKind));
        observer->Take();
    }
    // Only the file box's part of Start: the controller has not taken it.
    void MakeInstance()
    {
        ASSERT_TRUE(manager->GetFileBox()->CreateInstance(
            DataTransceiverFileBox::kInstanceKind, nullptr, session.connectParam,
            DataTransceiverFileBox::kMaxFileSize, {}));
    }
    std::uint32_t DataTransceiverId() const
    {
        return manager->GetFileBox()->GetDataTransceiverId();
    }
    // The only visible file of that name.
    std::shared_ptr<FSFileInfo> Listed(const std::string& name) const
    {
        std::shared_ptr<FSFileInfo> found;
        for (const auto& file : controller->GetFileInfos())
        {
            if (klhelper::WStringToUtf8(file->GetName()) == name)
            {
                EXPECT_FALSE(found) << name << " listed twice";
                found = file;
            }
        }
        return found;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& file : controller->GetFileInfos())
        {
            names.push_back(klhelper::WStringToUtf8(file->GetName()));
        }
        return names;
    }

    kltest::FileShareSession session;
    const ParticipantIdentifier own;
    std::shared_ptr<DataTransceiverManager> manager = std::make_shared<DataTransceiverManager>();
    std::shared_ptr<DTFileController> controller;
    std::shared_ptr<kltest::RecordingFileShareObserver> observer =
        std::make_shared<kltest::RecordingFileShareObserver>();
    std::shared_ptr<kltest::FakeFileBoxInstance> instance;
};

// A remote-control session between A (presenter and organizer, who shares)
// and B, each side in a session of its own, their file boxes joined.
class DTFileControllerTest : public ::testing::Test
{
protected:
    DTFileControllerTest()
    {
        DataTransceiverFileBox::SetInstanceFactory(link->Factory(
            [](const DataTransceiverFileBox::InstanceParameters& parameters)
            {
                const auto connectParam = parameters.connectParam.lock();
                return connectParam
                           ? connectParam->GetParticipantManager()->GetMyParticipantIdentifier()
                           : ParticipantIdentifier();
            }));
    }
    ~DTFileControllerTest() override { DataTransceiverFileBox::SetInstanceFactory(nullptr); }

    // A starts first and makes the id; B adopts it from A's Init command.
    void StartBoth()
    {
        a.Start();
        ASSERT_NE(a.DataTransceiverId(), 0u);
        b.Start();
        EXPECT_EQ(b.DataTransceiverId(), 0u) << "the viewer does not initiate";
        b.manager->GetFileBox()->SetDataTransceiverId(a.DataTransceiverId());
        b.controller->InitDataTransceiver();
        EXPECT_EQ(b.instance->GetDataTransceiverId(), a.DataTransceiverId());
    }

    const ParticipantIdentifier kA{100, 1};
    const ParticipantIdentifier kB{200, 1};
    const kltest::MainThreadHere mainThread;
    const std::shared_ptr<kltest::FakeFileBoxLink> link =
        std::make_shared<kltest::FakeFileBoxLink>();
    kltest::TempDir folder;
    Side a{7001, 1, kA, {{kA, kPresenterRole | kOrganizerRole}, {kB, kViewerRole}}};
    Side b{7002, 1, kB, {{kA, kPresenterRole | kOrganizerRole}, {kB, kViewerRole}}};
};

TEST_F(DTFileControllerTest, ASharedFileIsListedAtThePartnerAndDownloadsByteIdentical)
{
    StartBoth();
    std::filesystem::create_directories(std::filesystem::path(folder.Path()) / "a" / "in");
    std::filesystem::create_directories(std::filesystem::path(folder.Path()) / "b" / "Downloads");
    const std::string source =
        WriteFile(std::filesystem::path(folder.Path()) / "a" / "report.bin", 3 * 1048576 + 17, 1);
    a.controller->ShareFiles({source});

    // A lists its own file with the own options; B sees it offered by A.
    const auto own = a.Listed("report.bin");
    ASSERT_TRUE(own);
    EXPECT_EQ(a.controller->GetFileInfoOptions(own->GetId()).options, 17);
    const auto offered = b.Listed("report.bin");
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->GetOwner(), kA);
    EXPECT_EQ(offered->GetSize(), 3u * 1048576 + 17);
    EXPECT_EQ(offered->GetState(), FSFileStateOffered);
    EXPECT_EQ(b.observer->Take(), (Lines{"added " + std::to_string(offered->GetId())}));
    FileInfoContainer item(offered, b.controller);
    EXPECT_EQ(item.GetOptions()->options, FileInfoOptions::kDownload);

    const auto target = std::filesystem::path(folder.Path()) / "b" / "Downloads";
    item.Download(target, false);
    item.Refresh();
    EXPECT_EQ(item.GetState(), FSFileStateDownloaded);
    EXPECT_EQ(item.GetProgress(), 100u);
    EXPECT_EQ(item.GetLocalFilePath(), (target / "report.bin").string());
    EXPECT_EQ(item.GetOptions()->options, 40);
    EXPECT_EQ(kltest::Sha256OfFile((target / "report.bin").string()), kltest::Sha256OfFile(source));

    // The progress grew by whole percents, each step once, between the
    // start's and the end's state changes.
    const Lines lines = b.observer->Take();
    const std::string id = std::to_string(offered->GetId());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "info 3 " + id);
    EXPECT_EQ(lines.back(), "info 3 " + id);
    const auto progress = std::count(lines.begin(), lines.end(), "info 2 " + id);
    EXPECT_EQ(progress, static_cast<long>(lines.size()) - 2);
    EXPECT_GT(progress, 40);
    EXPECT_LE(progress, 100);
}

// The session's file box is made before the controller's start-up, which
// is posted to the main thread, takes it: a file chosen in between is
// shared as ever, and the late start-up changes nothing.
TEST_F(DTFileControllerTest, AFileChosenBeforeTheControllerTookItsFileBoxIsShared)
{
    a.MakeInstance();
    ASSERT_NE(a.DataTransceiverId(), 0u);
    b.Start();
    b.manager->GetFileBox()->SetDataTransceiverId(a.DataTransceiverId());
    b.controller->InitDataTransceiver();

    const std::string source =
        WriteFile(std::filesystem::path(folder.Path()) / "early.bin", 1000, 6);
    a.controller->ShareFiles({source});
    ASSERT_TRUE(a.Listed("early.bin")) << "the chosen file was dropped";
    const auto offered = b.Listed("early.bin");
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->GetOwner(), kA);
    a.controller->InitDataTransceiver();
    EXPECT_EQ(a.Names(), Lines{"early.bin"});
    EXPECT_EQ(b.Names(), Lines{"early.bin"});
}

TEST_F(DTFileControllerTest, AFileChosenBeforeTheSessionHadAFileBoxIsSharedOnceItIsThere)
{
    const std::string source =
        WriteFile(std::filesystem::path(folder.Path()) / "waiting.bin", 1000, 7);
    a.controller->ShareFiles({source});
    EXPECT_FALSE(a.Listed("waiting.bin"));

    a.MakeInstance();
    b.Start();
    b.manager->GetFileBox()->SetDataTransceiverId(a.DataTransceiverId());
    b.controller->InitDataTransceiver();
    a.controller->InitDataTransceiver();
    ASSERT_TRUE(a.Listed("waiting.bin")) << "the chosen file was dropped";
    const auto offered = b.Listed("waiting.bin");
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->GetOwner(), kA);
    // Taken once: a second hand-over of the same file box shares nothing again.
    a.controller->InitDataTransceiver();
    EXPECT_EQ(a.Names(), Lines{"waiting.bin"});
    EXPECT_EQ(b.Names(), Lines{"waiting.bin"});
}

TEST_F(DTFileControllerTest, TheFileLimitCountsEveryFileOfTheSessionInBothControllers)
{
    StartBoth();
    std::vector<std::string> paths;
    for (int i = 0; i < 11; ++i)
    {
        paths.push_back(
            WriteFile(std::filesystem::path(folder.Path()) / ("f" + std::to_string(i)), 10, i));
    }
    // Six local files and two cloud files: the session counts eight.
    a.controller->ShareFiles({paths.begin(), paths.begin() + 6});
    const auto cloud = a.manager->GetCloudStorageFileController().lock();
    cloud->ShareCloudFiles({{L"c1", 1, L"https://127.0.0.1/c1", L"p", {}},
                            {L"c2", 2, L"https://127.0.0.1/c2", L"p", {}}});
    EXPECT_EQ(IFileShareController::SumFileCount(7001), 8);
    EXPECT_EQ(IFileShareController::SumFileCount(7003), 0);
    a.observer->Take();

    a.controller->ShareFiles({paths.begin() + 6, paths.begin() + 9});
    EXPECT_EQ(a.observer->Take(), Lines{"update 7"});
    EXPECT_EQ(a.controller->GetFileInfos().size(), 6u);

    a.controller->ShareFiles({paths.begin() + 6, paths.begin() + 8});
    EXPECT_EQ(a.controller->GetFileInfos().size(), 8u);
    EXPECT_EQ(IFileShareController::SumFileCount(7001), 10);
}

TEST_F(DTFileControllerTest, FoldersLargeAndMissingFilesAreRefusedWithTheirUpdateEvents)
{
    StartBoth();
    std::filesystem::create_directories(std::filesystem::path(folder.Path()) / "dir");
    const std::string large = WriteFile(std::filesystem::path(folder.Path()) / "large",
                                        DataTransceiverFileBox::kMaxFileSize + 1, 3);
    a.controller->ShareFiles({(std::filesystem::path(folder.Path()) / "dir").string()});
    a.controller->ShareFiles({large});
    a.controller->ShareFiles({(std::filesystem::path(folder.Path()) / "missing").string()});
    EXPECT_EQ(a.observer->Take(), (Lines{"update 6", "update 5", "update 4"}));
    EXPECT_TRUE(a.controller->GetFileInfos().empty());
}

TEST_F(DTFileControllerTest, AnExistingTargetAsksBeforeItIsOverwritten)
{
    StartBoth();
    const std::string source = WriteFile(std::filesystem::path(folder.Path()) / "a.txt", 100, 4);
    a.controller->ShareFiles({source});
    const auto file = b.Listed("a.txt");
    ASSERT_TRUE(file);
    const auto target = std::filesystem::path(folder.Path()) / "b";
    std::filesystem::create_directories(target);
    WriteFile(target / "a.txt", 5, 5);
    b.observer->Take();

    b.controller->DoStartDownload(file->GetId(), target, false);
    const std::string id = std::to_string(file->GetId());
    EXPECT_EQ(b.observer->Take(), (Lines{"info 3 " + id, "info 7 " + id}));
    EXPECT_EQ(std::filesystem::file_size(target / "a.txt"), 5u);
    EXPECT_TRUE(std::none_of(b.instance->calls.begin(), b.instance->calls.end(),
                             [](const std::wstring& call)
                             { return call.rfind(L"Request", 0) == 0; }));

    b.controller->DoStartDownload(file->GetId(), target, true);
    EXPECT_EQ(kltest::Sha256OfFile((target / "a.txt").string()), kltest::Sha256OfFile(source));
}

TEST_F(DTFileControllerTest, CancelAndRepeatedRequestsActOnlyWhereTheOptionsAllow)
{
    StartBoth();
    a.controller->ShareFiles(
        {WriteFile(std::filesystem::path(folder.Path()) / "slow.bin", 300000, 6)});
    const auto file = b.Listed("slow.bin");
    ASSERT_TRUE(file);
    const auto target = std::filesystem::path(folder.Path()) / "b";
    std::filesystem::create_directories(target);

    // Not downloading: a cancel does nothing.
    b.controller->CancelDownload(file->GetId());
    link->holdTransfers = true;
    b.controller->DoStartDownload(file->GetId(), target, false);
    EXPECT_EQ(b.controller->GetFileInfo(file->GetId())->GetState(), FSFileStateDownloading);
    EXPECT_EQ(b.controller->GetFileInfoOptions(file->GetId()).options, FileInfoOptions::kCancel);
    // Downloading: another start does nothing.
    b.controller->DoStartDownload(file->GetId(), target, false);
    EXPECT_EQ(std::count(
                  b.instance->calls.begin(), b.instance->calls.end(),
                  L"RequestFile " + std::to_wstring(std::dynamic_pointer_cast<FileInfoWrapper>(file)
                                                        ->GetDataTransceiverFileId())),
              1);
    EXPECT_TRUE(std::none_of(b.instance->calls.begin(), b.instance->calls.end(),
                             [](const std::wstring& call)
                             { return call.rfind(L"Cancel", 0) == 0; }));

    b.controller->CancelDownload(file->GetId());
    EXPECT_EQ(b.controller->GetFileInfo(file->GetId())->GetState(), FSFileStateOffered);
    EXPECT_EQ(b.controller->GetProgress(file->GetId()), 0u);
    EXPECT_FALSE(std::filesystem::exists(target / "slow.bin"));
}

TEST_F(DTFileControllerTest, ADeletedDownloadIsOfferedAgainAndAWithdrawnOneStaysListed)
{
    StartBoth();
    a.controller->ShareFiles({WriteFile(std::filesystem::path(folder.Path()) / "x.txt", 10, 7)});
    a.controller->ShareFiles({WriteFile(std::filesystem::path(folder.Path()) / "y.txt", 10, 8)});
    const auto target = std::filesystem::path(folder.Path()) / "b";
    std::filesystem::create_directories(target);
    const auto x = b.Listed("x.txt");
    const auto y = b.Listed("y.txt");
    b.controller->DoStartDownload(x->GetId(), target, false);
    b.controller->DoStartDownload(y->GetId(), target, false);

    std::filesystem::remove(target / "x.txt");
    EXPECT_EQ(b.controller->GetFileInfoOptions(x->GetId()).options, FileInfoOptions::kDownload);
    EXPECT_EQ(b.controller->GetFileInfo(x->GetId())->GetState(), FSFileStateOffered);

    // A withdraws both: the copy downloaded here stays, the other goes.
    b.observer->Take();
    for (const auto& own : a.controller->GetFileInfos())
    {
        FileInfoContainer(own, a.controller).Remove();
    }
    EXPECT_TRUE(a.controller->GetFileInfos().empty());
    EXPECT_EQ(b.Names(), Lines{"y.txt"});
    EXPECT_EQ(b.controller->GetFileInfo(y->GetId())->GetState(), FSFileStateDownloaded);
    // (The first withdrawal leaves y in A's list: B's record of it is refreshed.)
    EXPECT_EQ(b.observer->Take(), (Lines{"info 1 " + std::to_string(x->GetId()),
                                         "info 3 " + std::to_string(y->GetId())}));
}

TEST_F(DTFileControllerTest, FileSharingRightsStopReceptionsOrWithdrawTheOwnFiles)
{
    StartBoth();
    a.controller->ShareFiles({WriteFile(std::filesystem::path(folder.Path()) / "p.txt", 10, 9)});
    b.controller->ShareFiles({WriteFile(std::filesystem::path(folder.Path()) / "q.txt", 10, 10)});
    ASSERT_EQ(b.Names().size(), 2u);
    struct Case
    {
        const char* name;
        std::uint32_t bits;
        bool stopsReceiving;
        bool withdraws;
    };
    const Case cases[] = {
        {"both rights stay", 3, false, false},
        {"no receiving", 2, true, false},
        {"no sharing", 1, false, true},
        {"no rights at all", 0, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        b.instance->calls.clear();
        b.observer->Take();
        b.session.Feed(Script::Rights(kB, 11, c.bits));
        const bool stopped =
            std::count(b.instance->calls.begin(), b.instance->calls.end(), L"StopReceiving") == 1;
        const bool withdrew =
            std::any_of(b.instance->calls.begin(), b.instance->calls.end(),
                        [](const std::wstring& call) { return call.rfind(L"RemoveFile", 0) == 0; });
        EXPECT_EQ(stopped, c.stopsReceiving);
        EXPECT_EQ(withdrew, c.withdraws);
        const Lines lines = b.observer->Take();
        EXPECT_EQ(lines.empty() ? "" : lines.back(), "update 2");
        if (c.withdraws)
        {
            b.controller->ShareFiles({(std::filesystem::path(folder.Path()) / "q.txt").string()});
        }
    }
    // Another subject, or another participant's rights, change nothing here.
    b.instance->calls.clear();
    b.observer->Take();
    b.session.Feed(Script::Rights(kB, 5, 0));
    b.session.Feed(Script::Rights(kA, 11, 0));
    EXPECT_TRUE(b.instance->calls.empty());
    EXPECT_TRUE(b.observer->Take().empty());
}

// A meeting of the organizer O, the local participant P and a third, Q.
TEST(DTFileControllerMeetingTest, TheShareWithAllRightDecidesWhoSeesOtherParticipantsFiles)
{
    const kltest::MainThreadHere mainThread;
    const ParticipantIdentifier o(300, 2);
    const ParticipantIdentifier p(400, 2);
    const ParticipantIdentifier q(500, 2);
    const auto link = std::make_shared<kltest::FakeFileBoxLink>();
    DataTransceiverFileBox::SetInstanceFactory(
        link->Factory([&p](const DataTransceiverFileBox::InstanceParameters&) { return p; }));
    Side local(7100, 9, p,
               {{o, kOrganizerRole | kPresenterRole}, {p, kViewerRole}, {q, kViewerRole}});
    local.Start();
    DataTransceiverFileBox::SetInstanceFactory(nullptr);
    kltest::TempDir folder;
    DataTransceiverFileBox::InstanceParameters parameters;
    const auto organizer = std::make_shared<kltest::FakeFileBoxInstance>(link, o, parameters);
    const auto third = std::make_shared<kltest::FakeFileBoxInstance>(link, q, parameters);
    link->Join(organizer);
    link->Join(third);
    organizer->AddFile(
        klhelper::Utf8ToWString(WriteFile(std::filesystem::path(folder.Path()) / "from-o", 4, 1)),
        false);
    third->AddFile(
        klhelper::Utf8ToWString(WriteFile(std::filesystem::path(folder.Path()) / "from-q", 4, 2)),
        false);
    third->AddFile(
        klhelper::Utf8ToWString(WriteFile(std::filesystem::path(folder.Path()) / "q-kept", 4, 3)),
        false);
    local.controller->ShareFiles(
        {WriteFile(std::filesystem::path(folder.Path()) / "from-p", 4, 4)});
    EXPECT_EQ(local.Names(), (Lines{"from-o", "from-p"}));

    // Switched on (right 3 first, which right 2 needs): Q's files are announced.
    local.observer->Take();
    local.session.Feed(Script::MeetingSetting(3, true));
    local.session.Feed(Script::MeetingSetting(2, true));
    EXPECT_EQ(local.Names(), (Lines{"from-o", "from-q", "q-kept", "from-p"}));
    const Lines announced = local.observer->Take();
    const auto fromQ = local.Listed("from-q")->GetId();
    const auto kept = local.Listed("q-kept")->GetId();
    EXPECT_EQ(std::count(announced.begin(), announced.end(), "added " + std::to_string(fromQ)), 1);

    // One of them is downloaded; switched off again, only the other goes.
    const auto target = std::filesystem::path(folder.Path()) / "down";
    std::filesystem::create_directories(target);
    local.controller->DoStartDownload(kept, target, false);
    local.observer->Take();
    local.session.Feed(Script::MeetingSetting(2, false));
    EXPECT_EQ(local.Names(), (Lines{"from-o", "q-kept", "from-p"}));
    const Lines removed = local.observer->Take();
    EXPECT_EQ(std::count(removed.begin(), removed.end(), "info 1 " + std::to_string(fromQ)), 1);
    EXPECT_EQ(std::count(removed.begin(), removed.end(), "info 1 " + std::to_string(kept)), 0);
}

TEST(DTFileControllerClearTest, ClearRemovesEveryRecordWithItsEvent)
{
    const kltest::MainThreadHere mainThread;
    const auto link = std::make_shared<kltest::FakeFileBoxLink>();
    const ParticipantIdentifier me(10, 3);
    DataTransceiverFileBox::SetInstanceFactory(
        link->Factory([&me](const DataTransceiverFileBox::InstanceParameters&) { return me; }));
    Side side(7200, 1, me, {{me, kPresenterRole | kOrganizerRole}});
    side.Start();
    DataTransceiverFileBox::SetInstanceFactory(nullptr);
    kltest::TempDir folder;
    side.controller->ShareFiles({WriteFile(std::filesystem::path(folder.Path()) / "one", 1, 1),
                                 WriteFile(std::filesystem::path(folder.Path()) / "two", 1, 2)});
    const auto files = side.controller->GetFileInfos();
    ASSERT_EQ(files.size(), 2u);
    side.observer->Take();
    side.controller->Clear();
    EXPECT_TRUE(side.controller->GetFileInfos().empty());
    EXPECT_EQ(side.observer->Take(), (Lines{"info 1 " + std::to_string(files[0]->GetId()),
                                            "info 1 " + std::to_string(files[1]->GetId())}));
}

}  // namespace
}  // namespace FileSharing
}  // namespace kldatatransceiver
