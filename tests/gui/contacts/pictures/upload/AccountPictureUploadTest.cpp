// The upload of the user's own picture against a scripted upload service on
// loopback, the interface's secure-channel relay with a fake network side
// that delivers the service's processing results and records what goes
// back, and the contact-list server that answers (or not) the change of the
// account's picture address. The processing timer runs on a manual clock.
#include "gui/contacts/pictures/upload/AccountPictureUpload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "app/dispatch/MainThreadCall.h"
#include "core/io/CIOService.h"
#include "core/text/Base64.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "gui/contacts/pictures/upload/AccountPictureUploadRequest.h"
#include "gui/contacts/send/CBuddyClientSend.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/mainwindow/dialogs/proxy/WorkingProxy.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/support/FakeContactListServer.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/Polling.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"
#include "tests/support/gui/FakeSecureNetworkSide.h"

namespace picture_upload_test
{

using klgui::AccountPictureUpload;
using klgui::PictureErrorCode;
using kltest::LoopbackHttpServer;

constexpr std::uint32_t kAccountID = 31;
constexpr std::uint32_t kSessionID = 32;
constexpr std::int32_t kClientID = 123456789;
constexpr const char* kProof = "session proof";
constexpr const char* kNewAddress = "https://pictures.example/31/abc/";
constexpr auto kTimeout = std::chrono::seconds(AccountPictureUpload::kProcessingTimeoutSeconds);
// Shortened from 30 seconds, so that an answer after it is seen to fail.
constexpr int kTransferTimeoutSeconds = 2;

// A working-proxy listener whose answers the test sets.
class SetProxyListener : public klclientbase::WorkingProxy::Listener
{
public:
    void SendWorkingProxyRequest(ResponseFunction) override {}
};

// The service's message that a job was processed.
klhelper::BCommand ProcessingResult(const std::string& jobID, std::uint32_t success,
                                    const std::string& address = kNewAddress)
{
    klhelper::BCommand result(1, 30, nullptr);
    result.AddParam(4, jobID);
    klhelper::AddParamUInt32(result, 1, success);
    result.AddParam(5, address);
    return result;
}

// The text of a multipart field in the body.
std::string Field(const std::string& body, const std::string& name)
{
    const std::string start = "name=\"" + name + "\"\r\n\r\n";
    const std::size_t found = body.find(start);
    if (found == std::string::npos)
    {
        return std::string();
    }
    const std::size_t value = found + start.size();
    return body.substr(value, body.find("\r\n", value) - value);
}

class AccountPictureUploadTest : public ::testing::Test
{
protected:
    AccountPictureUploadTest()
    {
        SetMainThreadCall(m_main.call);
        m_settings.Set(L"ClientIdOfSession", klhelper::PropertyValue(kClientID));
        SetServiceAddresses(m_service.Url("/upload"), m_service.Url("/test/upload"));
        m_account.accountID = kAccountID;
        m_account.sessionID = kSessionID;
        m_account.loginProof = klhelper::ByteArrayTuple::Copy(kProof, 13);
        m_server.Root().SetAccountProperties(m_account);
        klgui::CBuddyClientSend::ConnectTreeSenders(m_server.Root());
        Answer({200, R"({"s":1})"});

        AccountPictureUpload::Environment environment;
        environment.secureNetwork = m_network->Network();
        environment.workingProxy = m_workingProxy;
        environment.timers = m_timers;
        environment.transferTimeoutSeconds = kTransferTimeoutSeconds;
        m_upload = AccountPictureUpload::Create(environment);
    }

    ~AccountPictureUploadTest() override
    {
        // Whatever still waits ends now, so that nothing holds the uploader.
        m_timers->Advance(kTimeout);
        m_upload.reset();
        SetMainThreadCall(nullptr);
    }

    void SetServiceAddresses(const std::string& production, const std::string& test)
    {
        m_settings.Set(L"AccountPictureUploadURL",
                       klhelper::PropertyValue(std::wstring(production.begin(), production.end())));
        m_settings.Set(L"AccountPictureUploadTestURL",
                       klhelper::PropertyValue(std::wstring(test.begin(), test.end())));
    }

    void Answer(const LoopbackHttpServer::Answer& answer, const std::string& path = "/upload")
    {
        m_service.SetAnswer(path, answer);
    }

    void Upload(const std::string& mimeType = "image/jpeg")
    {
        m_upload->UploadPicture(
            m_account, klhelper::ByteArrayTuple::Copy(m_picture.data(), m_picture.size()), mimeType,
            [this](PictureErrorCode result)
            {
                std::lock_guard<std::mutex> lock(m_resultMutex);
                m_results.push_back(result);
            });
    }

    std::vector<PictureErrorCode> Results() const
    {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        return m_results;
    }

    // Waits until the upload ended with a result or the service accepted it
    // (the processing timer runs); true when it was accepted.
    bool WaitUntilAnsweredOrDone()
    {
        EXPECT_TRUE(
            kltest::WaitUntil([this] { return !Results().empty() || m_timers->Pending() > 0; }));
        return Results().empty();
    }

    // Uploads, expects the service to accept, and answers the job ID.
    std::string UploadAccepted()
    {
        Upload();
        EXPECT_TRUE(WaitUntilAnsweredOrDone());
        const auto requests = m_service.Requests();
        EXPECT_FALSE(requests.empty());
        return requests.empty() ? std::string() : Field(requests.back().body, "uploadJobId");
    }

    void ResetResults()
    {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        m_results.clear();
        m_repliesSeen = m_network->Replies().size();
    }

    // The replies to the service since the last ResetResults.
    std::vector<kltest::FakeSecureNetworkSide::Reply> Replies() const
    {
        const auto all = m_network->Replies();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(m_repliesSeen, all.size())),
                all.end()};
    }

    // The confirmation's exact wire form: type 2, four parameters in
    // ascending number (1 success byte, 2 job ID, 254 class 30, 255 the
    // command ID as the command carries it).
    static std::string ExpectedConfirmation(const std::string& jobID, bool success,
                                            const klhelper::BCommand& sent)
    {
        const auto commandID = sent.GetParamUInt(255).second;
        std::uint8_t idBytes[4];
        klhelper::WriteLE32(idBytes, commandID);
        std::string wire = "02 04 01 01 00 00 00 ";
        wire += success ? "01" : "00";
        wire +=
            " 02 24 00 00 00 " +
            kltest::ToSpacedHex(reinterpret_cast<const std::uint8_t*>(jobID.data()), jobID.size());
        wire += " fe 01 00 00 00 1e ff 04 00 00 00 " + kltest::ToSpacedHex(idBytes, 4);
        return wire;
    }

    void ExpectConfirmation(const std::string& jobID, bool success)
    {
        const auto replies = Replies();
        ASSERT_EQ(1u, replies.size());
        EXPECT_EQ(1u, replies[0].result) << "the service's message was handled";
        EXPECT_EQ(ExpectedConfirmation(jobID, success, replies[0].command),
                  kltest::ToSpacedHex(replies[0].bytes));
    }

    void ExpectNoConfirmation()
    {
        for (const auto& reply : Replies())
        {
            EXPECT_EQ(6u, reply.result) << "an acknowledgement dropped unhandled";
            EXPECT_EQ(0u, reply.bytes.Length());
        }
    }

    kltest::GuiSettingsFixture m_settings;
    kltest::MainThreadTestLoop m_main;
    kltest::FakeContactListServer m_server;
    LoopbackHttpServer m_service;
    const std::shared_ptr<kltest::ManualTimerSource> m_timers =
        std::make_shared<kltest::ManualTimerSource>();
    const std::shared_ptr<kltest::FakeSecureNetworkSide> m_network =
        kltest::FakeSecureNetworkSide::Create();
    const std::shared_ptr<SetProxyListener> m_proxyListener = std::make_shared<SetProxyListener>();
    const std::shared_ptr<klclientbase::WorkingProxy> m_workingProxy =
        std::make_shared<klclientbase::WorkingProxy>(m_proxyListener);
    klbuddytypes::tAccountProperties m_account;
    // Bytes a text reader would stumble over (python's parser reads CR LF
    // inside a part as LF, so there is none).
    const std::string m_picture =
        std::string("\xff\xd8\xff\xe0", 4) + "picture bytes" + std::string("\0\n--\xff\xd9", 6);
    std::shared_ptr<AccountPictureUpload> m_upload;

    mutable std::mutex m_resultMutex;
    std::vector<PictureErrorCode> m_results;
    std::size_t m_repliesSeen = 0;
};

TEST_F(AccountPictureUploadTest, TheServicesAnswerDecidesWhetherTheUploadWaitsForProcessing)
{
    struct Case
    {
        const char* name;
        LoopbackHttpServer::Answer answer;
        bool accepted;
        const char* logLine;
    };
    LoopbackHttpServer::Answer none;
    none.closeWithoutAnswer = true;
    LoopbackHttpServer::Answer slow{200, R"({"s":1})"};
    slow.delayMs = 100;
    LoopbackHttpServer::Answer late{200, R"({"s":1})"};
    late.delayMs = 3500;
    const Case cases[] = {
        {"accepted",
         {200, R"({"s":1,"e":0,"m":""})"},
         true,
         "ParseAnswer: upload successful. Account picture changed"},
        {"accepted after a while", slow, true, "Upload success, waiting for processing result"},
        {"refused with a reason",
         {200, R"({"s":0,"e":5,"m":"too big"})"},
         false,
         "ParseAnswer: upload failed with too big (5)"},
        {"no state", {200, R"({"e":3})"}, false, "ParseAnswer: upload failed with  (3)"},
        {"state not a number",
         {200, R"({"s":"1"})"},
         false,
         "ParseAnswer: upload failed with  (0)"},
        {"not JSON",
         {200, "<html>busy</html>"},
         false,
         "ParseAnswer: bad json received <html>busy</html>"},
        {"empty", {200, ""}, false, "ParseAnswer: answer empty"},
        {"server error", {500, R"({"s":1})"}, false, "UploadPicture: Upload failed"},
        {"no answer", none, false, "UploadPicture: Upload failed"},
        // Last: the server answers one connection at a time.
        {"accepted too late", late, false, "UploadPicture: Upload failed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log(klhelper::LogLevelDebug);
        Answer(c.answer);
        ResetResults();
        Upload();
        EXPECT_EQ(c.accepted, WaitUntilAnsweredOrDone());
        EXPECT_TRUE(log.Contains(c.logLine)) << log.Text();
        if (c.accepted)
        {
            EXPECT_EQ(1u, m_timers->Pending());
            m_timers->Advance(kTimeout);
            EXPECT_EQ(Results(), std::vector<PictureErrorCode>{PictureErrorCode::Timeout});
        }
        else
        {
            EXPECT_EQ(Results(), std::vector<PictureErrorCode>{PictureErrorCode::Failure});
            EXPECT_EQ(0u, m_timers->Pending()) << "the timer runs only after an accepted upload";
        }
        EXPECT_TRUE(Replies().empty()) << "the service hears nothing of a refused upload";
    }
}

TEST_F(AccountPictureUploadTest, TheBodyCarriesSixFieldsInOrderWithAStandardBase64SignedToken)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    kltest::LogFileCapture log(klhelper::LogLevelDebug);
    Upload("");  // an empty type goes as JPEG
    ASSERT_TRUE(WaitUntilAnsweredOrDone());
    const auto requests = m_service.Requests();
    ASSERT_EQ(1u, requests.size());
    const auto& request = requests[0];
    EXPECT_EQ(0u, request.headers.find("POST /upload HTTP/1.1\r\n"));

    kltest::TempDir folder;
    std::smatch contentType;
    ASSERT_TRUE(std::regex_search(
        request.headers, contentType,
        std::regex("Content-Type: (multipart/form-data; boundary=[^\r]+)", std::regex::icase)));
    {
        std::ofstream out(folder.File("message"), std::ios::binary);
        out << "Content-Type: " << contentType[1] << "\r\n\r\n" << request.body;
    }
    {
        std::ofstream out(folder.File("picture"), std::ios::binary);
        out << m_picture;
    }
    // python's mail parser reads the parts (with its lenient policy, as the
    // servers do: the builder's boundary is Base64 and goes unquoted); the
    // token's signature is checked with python's HMAC under the session
    // proof.
    const std::string script = R"(
import base64, email, email.policy, hashlib, hmac, sys
message = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.compat32)
assert message.is_multipart()
fields = {}
for part in message.get_payload():
    name = part.get_param('name', header='content-disposition')
    print(name, part.get_filename(), part.get_content_type())
    fields[name] = part.get_payload(decode=True)
token = base64.b64decode(fields['tokenDataAsBase64'], validate=True)
signature = base64.b64decode(fields['tokenSignatureAsBase64'], validate=True)
print('signature', hmac.compare_digest(signature, hmac.new(sys.argv[3].encode(), token, hashlib.sha512).digest()))
print('picture', fields['avatarImageFile'] == open(sys.argv[2], 'rb').read())
print('token', token.hex())
)";
    const auto run = kltest::RunProcess({kltest::PythonProgram(), "-c", script,
                                         folder.File("message"), folder.File("picture"), kProof},
                                        kltest::ErrorOutput::Capture);
    ASSERT_EQ(0, run.exitStatus) << run.output;
    const std::string* output = &run.output;
    const std::string expectedStart =
        "tokenDataAsBase64 None text/plain\n"
        "tokenSignatureAsBase64 None text/plain\n"
        "uploadJobId None text/plain\n"
        "UploadSource None text/plain\n"
        "UploaderVersion None text/plain\n"
        "avatarImageFile avatarImageFile image/jpeg\n"
        "signature True\n"
        "picture True\n";
    ASSERT_EQ(expectedStart, output->substr(0, expectedStart.size())) << *output;

    // The token names the account, this machine and the session for the
    // picture service.
    const std::string tokenHex = output->substr(output->find("token ") + 6);
    const auto tokenBytes = kltest::TupleFromHex(tokenHex.substr(0, tokenHex.find('\n')));
    const auto token = klhelper::BCommand::FromBuffer(tokenBytes);
    EXPECT_EQ(11, token.GetCommandType());
    EXPECT_EQ(26, token.GetParamUChar(254).second);
    EXPECT_EQ(static_cast<std::uint32_t>(kClientID), token.GetParamUInt(1).second);
    EXPECT_EQ(kAccountID, token.GetParamUInt(2).second);
    EXPECT_EQ(kSessionID, token.GetParamUInt(3).second);
    EXPECT_EQ("KlAvatarService", token.GetParamStringA(5).second);

    EXPECT_NE(std::string::npos,
              request.body.find("Content-Type: image/jpeg\r\n\r\n" + m_picture + "\r\n--"));
    const std::string jobID = Field(request.body, "uploadJobId");
    EXPECT_TRUE(std::regex_match(
        jobID, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << jobID;
    EXPECT_TRUE(log.Contains("Pending upload request: " + jobID));
    // Neither the token nor the session proof reach the log.
    for (const std::string& secret :
         {Field(request.body, "tokenDataAsBase64"), Field(request.body, "tokenSignatureAsBase64"),
          std::string(kProof), klhelper::Base64Encode(m_account.loginProof.Data(), 13)})
    {
        ASSERT_FALSE(secret.empty());
        EXPECT_EQ(std::string::npos, log.Text().find(secret)) << secret;
    }
}

TEST_F(AccountPictureUploadTest, TheSettingsChooseTheServiceAndWithoutTokenNothingIsSent)
{
    struct Case
    {
        const char* name;
        bool useTestService;
        bool withAddresses;
        std::int32_t clientID;
        const char* target;  // null: nothing reaches the service
        const char* logLine;
    };
    const Case cases[] = {
        {"production", false, true, kClientID, "/upload", "Using URL 'http://127.0.0.1:"},
        {"test instance", true, true, kClientID, "/test/upload", "/test/upload'"},
        {"no address", false, false, kClientID, nullptr, "UploadPicture: No URL specified"},
        {"no client ID: no valid token", false, true, 0, nullptr,
         "UploadPicture: Couldn't create upload data"},
    };
    Answer({200, R"({"s":0})"});
    Answer({200, R"({"s":0})"}, "/test/upload");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log(klhelper::LogLevelDebug);
        m_settings.Set(L"UseTestMasterKeys", klhelper::PropertyValue(c.useTestService));
        m_settings.Set(L"ClientIdOfSession", klhelper::PropertyValue(c.clientID));
        if (c.withAddresses)
        {
            SetServiceAddresses(m_service.Url("/upload"), m_service.Url("/test/upload"));
        }
        else
        {
            SetServiceAddresses("", "");
        }
        const auto before = m_service.Targets().size();
        ResetResults();
        Upload();
        EXPECT_FALSE(WaitUntilAnsweredOrDone());
        EXPECT_EQ(Results(), std::vector<PictureErrorCode>{PictureErrorCode::Failure});
        EXPECT_TRUE(log.Contains(c.logLine)) << log.Text();
        const auto targets = m_service.Targets();
        if (c.target == nullptr)
        {
            EXPECT_EQ(before, targets.size());
        }
        else
        {
            ASSERT_EQ(before + 1, targets.size());
            EXPECT_EQ(c.target, targets.back());
        }
    }
    // The built-in addresses are the service's HTTPS ones.
    kltest::GuiSettingsFixture fresh;
    EXPECT_EQ("https://avatarupload.kolmarinth.com/upload", AccountPictureUpload::ServiceAddress());
    fresh.Set(L"UseTestMasterKeys", klhelper::PropertyValue(true));
    EXPECT_EQ("https://avatarupload-test.kolmarinth.com/upload",
              AccountPictureUpload::ServiceAddress());
}

TEST_F(AccountPictureUploadTest, TheMastersAnswerToTheNewAddressDecidesTheResultAndTheConfirmation)
{
    struct Case
    {
        const char* name;
        std::function<void(kltest::FakeContactListServer&)> arrange;
        PictureErrorCode result;
        bool changeSent;
        std::string addressAfter;
    };
    const Case cases[] = {
        {"accepted", [](kltest::FakeContactListServer&) {}, PictureErrorCode::Success, true,
         kNewAddress},
        {"refused", [](kltest::FakeContactListServer& server) { server.failingTypes[16] = 7; },
         PictureErrorCode::Failure, true, ""},
        {"address already the account's",
         [](kltest::FakeContactListServer& server)
         {
             auto properties = server.Root().GetAccountProperties();
             properties.pictureBaseURL = kNewAddress;
             server.Root().SetAccountProperties(properties);
         },
         PictureErrorCode::Failure, false, kNewAddress},
        {"signed in again meanwhile",
         [](kltest::FakeContactListServer& server)
         {
             auto properties = server.Root().GetAccountProperties();
             properties.sessionID = kSessionID + 1;
             server.Root().SetAccountProperties(properties);
         },
         PictureErrorCode::Failure, false, ""},
        {"another account signed in",
         [](kltest::FakeContactListServer& server)
         {
             auto properties = server.Root().GetAccountProperties();
             properties.accountID = kAccountID + 1;
             server.Root().SetAccountProperties(properties);
         },
         PictureErrorCode::Failure, false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log(klhelper::LogLevelDebug);
        ResetResults();
        m_server.failingTypes.clear();
        m_server.Root().SetAccountProperties(m_account);
        const std::string jobID = UploadAccepted();
        ASSERT_FALSE(jobID.empty());
        c.arrange(m_server);
        const auto before = m_server.Requests().size();

        m_network->Deliver(ProcessingResult(jobID, 1));
        m_server.Pump();

        EXPECT_EQ(Results(), std::vector<PictureErrorCode>{c.result});
        EXPECT_EQ(0u, m_timers->Pending());
        ExpectConfirmation(jobID, c.result == PictureErrorCode::Success);
        const auto requests = m_server.Requests();
        if (c.changeSent)
        {
            ASSERT_EQ(before + 1, requests.size());
            EXPECT_EQ(16, requests.back().GetCommandType());
            EXPECT_EQ(kNewAddress, requests.back().GetParamStringA(114).second);
            EXPECT_TRUE(log.Contains("change url request id")) << log.Text();
        }
        else
        {
            EXPECT_EQ(before, requests.size()) << "the master hears nothing";
        }
        EXPECT_EQ(c.addressAfter, m_server.Root().GetPictureBaseURL());
    }
}

TEST_F(AccountPictureUploadTest, OnlyTheResultOfThisJobEndsItAndAFailedProcessingIsNotConfirmed)
{
    const std::string jobID = UploadAccepted();
    ASSERT_FALSE(jobID.empty());
    EXPECT_EQ(1u, m_network->ReceiverCount(30));

    // Another job's result and another type of the class change nothing and
    // are left unhandled.
    m_network->Deliver(ProcessingResult("7c9e6679-7425-40de-944b-e07fc1f90ae7", 1));
    klhelper::BCommand otherType = ProcessingResult(jobID, 1);
    otherType.SetCommandType(3);
    m_network->Deliver(otherType);
    m_server.Pump();
    EXPECT_TRUE(Results().empty());
    EXPECT_EQ(2u, Replies().size());
    ExpectNoConfirmation();
    EXPECT_TRUE(m_server.Requests().empty());

    kltest::LogFileCapture log(klhelper::LogLevelDebug);
    m_network->Deliver(ProcessingResult(jobID, 0));
    EXPECT_EQ(Results(), std::vector<PictureErrorCode>{PictureErrorCode::Failure});
    EXPECT_TRUE(log.Contains("Processing of " + jobID + " finished. Success: 0")) << log.Text();
    EXPECT_EQ(3u, Replies().size());
    ExpectNoConfirmation();
    EXPECT_TRUE(m_server.Requests().empty()) << "the master hears nothing";

    // A second result of the finished job finds nothing.
    m_network->Deliver(ProcessingResult(jobID, 1));
    m_server.Pump();
    EXPECT_EQ(1u, Results().size());
    EXPECT_TRUE(m_server.Requests().empty());
    ExpectNoConfirmation();
}

TEST_F(AccountPictureUploadTest, ThirtySecondsAfterTheAcceptedUploadTheMissingAnswerTimesOut)
{
    // Processing never ends: 7, and the late result finds no job.
    {
        kltest::LogFileCapture log(klhelper::LogLevelDebug);
        const std::string jobID = UploadAccepted();
        m_timers->Advance(kTimeout - std::chrono::milliseconds(1));
        EXPECT_TRUE(Results().empty());
        m_timers->Advance(std::chrono::milliseconds(1));
        EXPECT_EQ(Results(), std::vector<PictureErrorCode>{PictureErrorCode::Timeout});
        EXPECT_TRUE(log.Contains("AvatarService Timeout of request " + jobID)) << log.Text();
        m_network->Deliver(ProcessingResult(jobID, 1));
        EXPECT_TRUE(m_server.Requests().empty());
        EXPECT_EQ(1u, Results().size());
        ExpectNoConfirmation();
    }
    // The master never answers: 7 to the caller and "failed" to the service,
    // within the same thirty seconds; the late answer changes nothing.
    {
        ResetResults();
        kltest::LogFileCapture log(klhelper::LogLevelDebug);
        m_server.silentTypes.insert(16);
        const std::string jobID = UploadAccepted();
        m_timers->Advance(std::chrono::seconds(20));
        m_network->Deliver(ProcessingResult(jobID, 1));
        m_server.Pump();
        ASSERT_EQ(1u, m_server.Requests().size());
        EXPECT_TRUE(Results().empty());
        EXPECT_TRUE(Replies().empty()) << "the service waits for the outcome";
        m_timers->Advance(std::chrono::seconds(10));
        EXPECT_EQ(Results(), std::vector<PictureErrorCode>{PictureErrorCode::Timeout});
        EXPECT_TRUE(log.Contains("URL change timeout of request " + jobID)) << log.Text();
        EXPECT_TRUE(log.Contains("SendConfirmation: Request: " + jobID + " failed"));
        EXPECT_TRUE(log.Contains("Sending result to upload service: " + jobID + " failed"));
        ExpectConfirmation(jobID, false);

        m_server.AnswerRequest(m_server.Requests().back());
        EXPECT_EQ(1u, Results().size());
        EXPECT_EQ(1u, Replies().size());
    }
}

TEST_F(AccountPictureUploadTest, AResultArrivingOffTheMainThreadUpdatesTheMasterThere)
{
    const std::string jobID = UploadAccepted();
    std::thread delivery([&] { m_network->Deliver(ProcessingResult(jobID, 1)); });
    delivery.join();
    EXPECT_TRUE(m_server.Endpoint().TakeSent().empty() && m_server.Requests().empty())
        << "nothing is sent from the delivering thread";
    // The loop runs the posted update, then the test answers for the master.
    m_main.RunWith([&] { m_main.loop->Post([&] { m_main.loop->Stop(); }); });
    m_server.Pump();
    EXPECT_EQ(Results(), std::vector<PictureErrorCode>{PictureErrorCode::Success});
    ExpectConfirmation(jobID, true);

    // While the process shuts down (no main-thread dispatcher) a result ends
    // its job without touching the account and without an outcome.
    ResetResults();
    const std::string lastJob = UploadAccepted();
    SetMainThreadCall(nullptr);
    const auto before = m_server.Requests().size();
    m_network->Deliver(ProcessingResult(lastJob, 1, "https://pictures.example/31/late/"));
    m_server.Pump();
    EXPECT_EQ(before, m_server.Requests().size());
    EXPECT_EQ(0u, m_timers->Pending());
    EXPECT_TRUE(Results().empty());
    ExpectNoConfirmation();
}

TEST_F(AccountPictureUploadTest, UploadsGoThroughTheWorkingProxyOnceItIsKnown)
{
    LoopbackHttpServer proxy;
    const std::string target = m_service.Url("/upload");
    proxy.SetAnswer(target, {200, R"({"s":0})"});
    klclientbase::ProxyInfo info;
    info.type = klclientbase::ProxyTypeManual;
    info.host = L"127.0.0.1";
    info.port = proxy.Port();
    m_proxyListener->SetWorkingProxy(info, false);

    Upload();
    EXPECT_FALSE(WaitUntilAnsweredOrDone());
    EXPECT_EQ(proxy.Targets(), std::vector<std::string>{target});
    EXPECT_TRUE(m_service.Targets().empty());

    ResetResults();
    m_proxyListener->SetWorkingProxy(klclientbase::ProxyInfo::Direct(), false);
    Upload();
    EXPECT_TRUE(WaitUntilAnsweredOrDone());
    EXPECT_EQ(1u, proxy.Targets().size());
    EXPECT_EQ(m_service.Targets(), std::vector<std::string>{"/upload"});
}

TEST_F(AccountPictureUploadTest, AResultOvertakingTheServicesAnswerLeavesNoTimerBehind)
{
    LoopbackHttpServer::Answer slow{200, R"({"s":1})"};
    slow.delayMs = 200;
    Answer(slow);
    kltest::LogFileCapture log(klhelper::LogLevelDebug);
    Upload();
    ASSERT_TRUE(kltest::WaitUntil([this] { return !m_service.Requests().empty(); }));
    m_network->Deliver(ProcessingResult(Field(m_service.Requests()[0].body, "uploadJobId"), 0));
    EXPECT_EQ(Results(), std::vector<PictureErrorCode>{PictureErrorCode::Failure});
    ASSERT_TRUE(log.WaitForLine("Upload success, waiting for processing result"));
    // The one I/O worker runs this after the handler that logged the line.
    std::atomic<bool> workerPassed{false};
    boost::asio::post(*klhelper::CIOService::Instance(), [&] { workerPassed = true; });
    ASSERT_TRUE(kltest::WaitUntil([&] { return workerPassed.load(); }));
    EXPECT_EQ(0u, m_timers->Pending()) << "the finished upload waits for nothing";
    m_timers->Advance(kTimeout);
    EXPECT_EQ(1u, Results().size());
    ExpectNoConfirmation();
}

}  // namespace picture_upload_test
