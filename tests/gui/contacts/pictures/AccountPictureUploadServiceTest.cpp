// The uploader against the loopback servers' picture service: the product's
// multipart post over HTTPS (the service's own authority given as the one to
// trust), read by the service's own form reader, its login token checked
// against the session's proof with OpenSSL; the processing result the service
// sends reaches the uploader through the interface's secure-channel relay,
// the new address goes to the master, and the uploader's confirmation is
// what the service reads from the acknowledgement.
#include "gui/contacts/pictures/upload/AccountPictureUpload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "core/wire/BCommand.h"
#include "gui/contacts/send/CBuddyClientSend.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/mainwindow/dialogs/proxy/WorkingProxy.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/support/FakeContactListServer.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/Polling.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/gui/FakeSecureNetworkSide.h"
#include "tests/support/http/PictureUploadService.h"
#include "tests/support/http/ServerProcess.h"
#include "tests/support/transport/AccountServiceFixture.h"

namespace picture_upload_service_test
{

using klgui::AccountPictureUpload;
using klgui::PictureErrorCode;

// The token check in m_service compares the account and session numbers with these, so the account
// the constructor fills in and the one the service accepts are the same. kClientID is positive and
// fits both int32 and uint32, which lets the test compare it with the unsigned client ID of a sent
// result after a plain cast.
constexpr std::uint32_t kAccountID = 41;
constexpr std::uint32_t kSessionID = 42;
constexpr std::int32_t kClientID = 123456789;
constexpr std::uint32_t kServiceMachineID = 777300;
constexpr const char* kProof = "the session's proof";

// The response function is dropped without being called, so no proxy is ever reported through this
// listener.
class NoProxyListener : public klclientbase::WorkingProxy::Listener
{
public:
    void SendWorkingProxyRequest(ResponseFunction) override {}
};

// A processing result the service sent, and how it hears the reply.
struct SentResult
{
    std::uint32_t clientID = 0;
    klhelper::BCommand result;
    // Takes a success flag and the reply command. The test calls it by hand, which is how the
    // uploader's acknowledgement gets back to the service.
    std::function<void(bool, const klhelper::BCommand&)> done;
};

class AccountPictureUploadServiceTest : public ::testing::Test
{
protected:
    // The main thread call and the observer set here reach beyond this object or point back into
    // it, so the destructor takes both back. The uploader is not made here: it needs the service's
    // URL and certificate, which Start provides.
    AccountPictureUploadServiceTest()
    {
        SetMainThreadCall(m_main.call);
        m_settings.Set(L"ClientIdOfSession", klhelper::PropertyValue(kClientID));
        m_account.accountID = kAccountID;
        m_account.sessionID = kSessionID;
        m_account.loginProof = Proof();
        m_server.Root().SetAccountProperties(m_account);
        klgui::CBuddyClientSend::ConnectTreeSenders(m_server.Root());
        m_service.SetObserver(
            [this](const std::string& line)
            {
                // Heard reads the same vector while it polls, so a line is added only under the
                // mutex.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_lines.push_back(line);
            });
    }
    ~AccountPictureUploadServiceTest() override
    {
        // The order of this teardown matters. Moving the manual clock by the whole processing
        // timeout lets a wait of that length run out while the uploader, the main thread call and
        // m_results still exist, since the upload callback writes to m_results through `this`.
        // Only then is the uploader released, and the observer, which also holds `this`, is
        // removed before the members go.
        m_timers->Advance(std::chrono::seconds(AccountPictureUpload::kProcessingTimeoutSeconds));
        m_upload.reset();
        m_service.SetObserver(nullptr);
        SetMainThreadCall(nullptr);
    }

    // The length comes from strlen, so the 19 characters count and the closing zero does not. The
    // account's login proof and the signature check both use this function; if the two differed by
    // a byte, the service would turn the token down.
    static klhelper::ByteArrayTuple Proof()
    {
        return klhelper::ByteArrayTuple::Copy(kProof, static_cast<std::uint32_t>(strlen(kProof)));
    }

    // Starts the service and the uploader that trusts its authority; false
    // when a program the service needs is missing.
    bool Start()
    {
        if (!kltest::ToolAvailable("ffmpeg") || kltest::FindProgram("nginx").empty())
        {
            return false;
        }
        std::string failure;
        // ASSERT_TRUE cannot be used in a function that returns a value, so a service that fails
        // to start is recorded as a test failure here. A false return therefore means only that
        // ffmpeg or nginx is missing, which the tests answer by skipping.
        EXPECT_TRUE(m_service.Start(failure)) << failure;
        const std::string url = m_service.UploadURL();
        // Both settings get the same loopback address, so the upload goes there whichever of the
        // two is read. Widening char by char is enough because a URL is plain ASCII.
        m_settings.Set(L"AccountPictureUploadURL",
                       klhelper::PropertyValue(std::wstring(url.begin(), url.end())));
        m_settings.Set(L"AccountPictureUploadTestURL",
                       klhelper::PropertyValue(std::wstring(url.begin(), url.end())));
        AccountPictureUpload::Environment environment;
        environment.secureNetwork = m_network->Network();
        environment.workingProxy = m_workingProxy;
        // With the manual clock no timeout runs out by itself, however slow the machine is; time
        // moves only when the fixture advances it.
        environment.timers = m_timers;
        environment.caCertificateFile = m_service.CaCertificate();
        m_upload = AccountPictureUpload::Create(environment);
        return true;
    }

    // A JPEG made by ffmpeg, as the sign-in window prepares one.
    std::vector<std::uint8_t> Picture()
    {
        const std::string path = m_folder.Path() + "/picture.jpg";
        EXPECT_EQ(kltest::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                      "testsrc=size=200x200", "-frames:v", "1", path})
                      .exitStatus,
                  0);
        std::ifstream file(path, std::ios::binary);
        // The stream buffer iterators take the bytes unformatted, so values that look like white
        // space are kept. If ffmpeg wrote no file the vector is empty, and the check above has
        // already recorded the failure.
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
    }

    void Upload()
    {
        const std::vector<std::uint8_t> picture = Picture();
        m_upload->UploadPicture(m_account,
                                klhelper::ByteArrayTuple::Copy(
                                    picture.data(), static_cast<std::uint32_t>(picture.size())),
                                "image/jpeg",
                                [this](PictureErrorCode result)
                                {
                                    // The result may arrive while the test thread polls Results,
                                    // so both sides take the mutex.
                                    std::lock_guard<std::mutex> lock(m_mutex);
                                    m_results.push_back(result);
                                });
    }

    bool Heard(const std::string& line)
    {
        // Lines are never removed, so one that arrived before this call is found too. The mutex is
        // held only for each single look, which leaves the observer free to add lines between
        // polls. The match is on the whole line, not a part of it.
        return kltest::WaitUntil(
            [&]
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
            });
    }
    // Returns a copy made under the mutex, so the caller can compare or index it without a lock.
    // Two calls can give different answers while an upload runs.
    std::vector<PictureErrorCode> Results()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_results;
    }
    std::vector<SentResult> Sent()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }

    kltest::GuiSettingsFixture m_settings;
    kltest::MainThreadTestLoop m_main;
    kltest::FakeContactListServer m_server;
    kltest::TempDir m_folder;
    const std::shared_ptr<kltest::ManualTimerSource> m_timers =
        std::make_shared<kltest::ManualTimerSource>();
    const std::shared_ptr<kltest::FakeSecureNetworkSide> m_network =
        kltest::FakeSecureNetworkSide::Create();
    const std::shared_ptr<klclientbase::WorkingProxy> m_workingProxy =
        std::make_shared<klclientbase::WorkingProxy>(std::make_shared<NoProxyListener>());
    klbuddytypes::tAccountProperties m_account;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::vector<PictureErrorCode> m_results;
    std::vector<SentResult> m_sent;
    // Declared after m_mutex and m_sent because members are destroyed in reverse order: the
    // service, whose second function writes to both, is gone before they are.
    kltest::PictureUploadService m_service{
        [](const std::vector<std::uint8_t>& token, const std::vector<std::uint8_t>& signature)
            -> std::optional<kltest::PictureUploadService::Uploader>
        {
            using Accounts = kltest::AccountServiceFixture;
            const auto fields = Accounts::ReadLoginToken(
                token, signature, kltest::PictureUploadService::kServiceName);
            // The test for empty fields comes first, since the later conditions read through them.
            // A readable token must name account 41 and session 42 and also be signed with the
            // session's proof; failing any of these gives no uploader.
            if (!fields || fields->accountID != kAccountID || fields->sessionNumber != kSessionID ||
                !Accounts::IsLoginTokenSignedWith(token, signature, Proof()))
            {
                return std::nullopt;
            }
            return kltest::PictureUploadService::Uploader{"account 41", fields->accountID,
                                                          fields->clientID};
        },
        [this](std::uint32_t clientID, const klhelper::BCommand& result,
               std::function<void(bool, const klhelper::BCommand&)> done)
        {
            // The result is only stored, not passed on, so the test decides when the uploader
            // receives it and when the service hears the reply.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sent.push_back({clientID, result, std::move(done)});
        }};
    std::shared_ptr<AccountPictureUpload> m_upload;
};

TEST_F(AccountPictureUploadServiceTest, TheServiceTakesTheUploadAndHearsItsConfirmation)
{
    if (!Start())
    {
        GTEST_SKIP() << "ffmpeg and nginx are installed by scripts/setup.sh";
    }
    Upload();
    // Waiting for either outcome ends the wait early when the upload fails. No processing result
    // has been delivered to the uploader yet, so anything in Results here is reported as a failed
    // upload by the next check, whose message reads the first entry only when there is one.
    ASSERT_TRUE(kltest::WaitUntil([this] { return !Sent().empty() || !Results().empty(); }));
    ASSERT_TRUE(Results().empty()) << "the upload failed: " << static_cast<int>(Results()[0]);
    const auto uploads = m_service.GetUploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].form.contentType, "image/jpeg");
    EXPECT_EQ(uploads[0].form.fileName, "avatarImageFile");
    EXPECT_FALSE(uploads[0].form.uploadSource.empty());
    EXPECT_FALSE(uploads[0].form.uploaderVersion.empty());
    const SentResult sent = Sent()[0];
    EXPECT_EQ(sent.clientID, static_cast<std::uint32_t>(kClientID));

    // The relay hands the result to the uploader as the network side would.
    m_network->Deliver(sent.result, kServiceMachineID);
    m_server.Pump();
    ASSERT_TRUE(kltest::WaitUntil([this] { return !Results().empty(); }));
    EXPECT_EQ(Results(), std::vector<PictureErrorCode>{PictureErrorCode::Success});
    EXPECT_EQ(m_server.Root().GetPictureBaseURL(), m_service.GetUploads()[0].baseURL);
    const auto replies = m_network->Replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].result, 1u);
    // Passes the uploader's own reply back to the service, which closes the circle: the
    // confirmation checked below comes from what the uploader wrote, not from a command made up by
    // the test.
    sent.done(true, replies[0].command);
    const std::string job = uploads[0].form.jobID;
    EXPECT_TRUE(Heard("picture confirmed " + job + " success"));
    // Asked for again because `uploads` is a copy taken before the confirmation. The job ID above
    // can still come from that copy, as it was part of the posted form.
    EXPECT_EQ(m_service.GetUploads()[0].confirmed, std::optional<bool>(true));
}

TEST_F(AccountPictureUploadServiceTest, ARefusedUploadFailsAndTheServiceSendsNothing)
{
    if (!Start())
    {
        GTEST_SKIP() << "ffmpeg and nginx are installed by scripts/setup.sh";
    }
    // Set before the upload, so that the post itself is refused.
    m_service.SetMode(kltest::PictureUploadService::Mode::Refuse);
    Upload();
    ASSERT_TRUE(kltest::WaitUntil([this] { return !Results().empty(); }));
    EXPECT_EQ(Results(), std::vector<PictureErrorCode>{PictureErrorCode::Failure});
    // The uploader has already reported its failure at this point, so an empty list means that it
    // did so without any processing result, and the next check that it acknowledged nothing.
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(m_network->Replies().empty());
}

}  // namespace picture_upload_service_test
