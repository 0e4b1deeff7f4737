// The loopback servers' picture service as a client meets it: curl posts the
// upload over HTTPS (its own multipart body), the service answers, then sends
// its processing result over the secure network, through the loopback
// router, to the uploading machine (a machine of this process with a channel
// of its own, certified by the test authority), whose acknowledgement
// carries the confirmation back; the published squares are fetched again and
// measured by ffprobe. The form reader refuses what is not an upload.
#include "tests/support/http/PictureUploadService.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/signals2/connection.hpp>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "crypto/deployment/BuiltInRootCertificates.h"
#include "crypto/securechannel/SecureNetworkData.h"
#include "network/securenetwork/binding/SecureNetwork.h"
#include "settings/classes/MachineSettings.h"
#include "tests/support/Polling.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/http/ServerProcess.h"
#include "tests/support/network/CertificateAuthorityAnswers.h"
#include "tests/support/network/LoopbackSecureMachine.h"
#include "tests/support/network/TestDeploymentRoot.h"
#include "tests/support/transport/KeepAliveServerFixture.h"
#include "tests/support/transport/RouterFixture.h"
#include "transport/base/TransportSettings.h"
#include "transport/connections/CAcceptServer.h"
#include "transport/router/CRCmdAck.h"

namespace kltest
{
namespace
{
using klhelper::BCommand;

// The three IDs are kept distinct because each one surfaces somewhere else: the service ID as the
// sender the client sees, the client ID as the destination of the result, and the account ID
// inside the published address.
constexpr std::uint32_t kServiceID = 777300;
constexpr std::uint32_t kClientID = 1000001;
constexpr std::uint32_t kAccountID = 3000001;
// These are the decoded forms of what Post sends: dG9rZW4= is "token" and c2ln is "sig". Changing
// one side alone makes the lookup in m_service return no uploader.
const std::vector<std::uint8_t> kToken = {'t', 'o', 'k', 'e', 'n'};
const std::vector<std::uint8_t> kSignature = {'s', 'i', 'g'};

// A machine of this process on the router, as the servers host theirs.
struct HostedMachine
{
    // Sending goes out through the router under this machine's own ID. The lambda keeps the ID by
    // value because it runs long after the constructor's parameter is gone, while the router is
    // the caller's object and must outlive this one.
    HostedMachine(RouterFixture& router, std::uint32_t id)
        : router(router),
          machine(id,
                  [&router, id](std::uint32_t destination, const BCommand& command,
                                klrcmd::ReplyHandler handler, std::chrono::seconds timeout) {
                      return router.SendFromHosted(id, destination, command, std::move(handler),
                                                   timeout);
                  })
    {
        // The handler holds this, so the object has to stay where it was constructed until the
        // destructor takes the handler back.
        router.HostMachine(id, [this](const BCommand& command, std::uint32_t sender,
                                      const std::shared_ptr<klhelper::CRCmdAck>& ack)
                           { machine.Receive(command, sender, ack); });
    }
    // Runs before the machine member is destroyed, so the router no longer holds a handler that
    // points into it.
    ~HostedMachine() { router.HostMachine(machine.GetID(), nullptr); }

    RouterFixture& router;
    LoopbackSecureMachine machine;
};

// What the uploading machine heard on class 30; it confirms a result the
// way the client does (class 30, type 2: 255 an ID, 2 the job, 1 a byte).
struct UploadingClient
{
    // Hosting the machine comes first because the receiver is registered on that machine's
    // network.
    explicit UploadingClient(RouterFixture& router) : hosted(router, kClientID)
    {
        receiver = hosted.machine.Network()->RegisterCommandReceiver(
            30,
            [this](const klencrypt::SecureNetworkData& data)
            {
                // The lock covers the whole handler, so a reader who sees the new count also finds
                // the matching entry in senders.
                std::lock_guard<std::mutex> lock(mutex);
                heard.push_back(data.payload);
                senders.push_back(data.sender);
                // A result is recorded in any case but confirmed only if the sender waits for an
                // acknowledgement and field 1 is 1. A failed processing carries 0 there and
                // therefore gets no confirmation from here.
                if (!data.acknowledgement || data.payload.GetParamUInt(1).second != 1)
                {
                    return;
                }
                // The type comes first and the class second, so this is type 2 of class 30; the
                // result it answers is type 1.
                BCommand confirmation(2, 30, nullptr);
                confirmation.AddParamUInt(255, 4711);
                // The job ID is echoed from field 4 of the result, so the confirmation names the
                // very job it was sent for.
                confirmation.AddParam(2, data.payload.GetParamStringA(4).second);
                const std::uint8_t success = 1;
                confirmation.AddParam(1, &success, 1);
                // The confirmation rides back as the payload of the acknowledgement, not as a
                // command of its own. It surfaces as the reply in the send callback of m_service.
                data.acknowledgement->Complete(confirmation.Serialize(), 1);
            });
    }
    // The handler uses the mutex and both vectors, so it is disconnected before they are
    // destroyed.
    ~UploadingClient() { receiver.disconnect(); }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return heard.size();
    }

    HostedMachine hosted;
    boost::signals2::connection receiver;
    // Guards heard and senders, which grow together: the same index in both belongs to one
    // command.
    std::mutex mutex;
    std::vector<BCommand> heard;
    std::vector<std::uint32_t> senders;
};

// The servers' transport settings, installed before the first server opens
// its port and removed after the last one closed it.
struct ServerSettings
{
    // Declared ahead of the settings so that the test home is in place before they are constructed
    // and stays until they are gone.
    SettingsTestHome home;
    std::shared_ptr<klnetwork::MachineSettings> settings =
        std::make_shared<klnetwork::MachineSettings>();
    ServerSettings() { klasiolib::SetTransportSettings(settings); }
    ~ServerSettings()
    {
        // The servers are stopped and released while the settings are still installed; only then
        // is the global pointer cleared.
        klasiolib::CAcceptServer::StopAllAcceptServers();
        klasiolib::CAcceptServer::ReleaseAllAcceptServers();
        klasiolib::SetTransportSettings(nullptr);
    }
};

class LoopbackPictureServiceTest : public ::testing::Test
{
protected:
    // The authority signs with the test root key and the matching built-in test root, and takes
    // the time from a UTC clock. The handlers are attached in the body, once all the members they
    // use exist.
    LoopbackPictureServiceTest()
        : m_authority(TestDeploymentRootKey(), klencrypt::GetBuiltInRootCertificate(true),
                      [] { return boost::posix_time::second_clock::universal_time(); })
    {
        // Certificate requests go to machine 14. Both the service machine and the uploading client
        // need a certificate, so the mutex lets the authority answer one request at a time.
        m_router.ServeMachine(14,
                              [this](const BCommand& command, std::uint32_t)
                              {
                                  std::lock_guard<std::mutex> lock(m_authorityMutex);
                                  return m_authority.AnswerPlain(command);
                              });
        m_service.SetObserver(
            [this](const std::string& line)
            {
                std::lock_guard<std::mutex> lock(m_linesMutex);
                m_lines.push_back(line);
            });
    }
    // Both handlers hold this. The lines and their mutex are declared after m_service, and the
    // authority after m_router, so they are destroyed before the objects that call the handlers;
    // detaching here keeps a late call from touching them.
    ~LoopbackPictureServiceTest() override
    {
        m_service.SetObserver(nullptr);
        m_router.ServeMachine(14, nullptr);
    }

    // Searches the whole history for an exact match, so a line reported before the call is found
    // too. The lock is taken anew for each look, which lets the observer append in between; the
    // result is false if the line does not turn up before the wait ends.
    bool Heard(const std::string& line)
    {
        return WaitUntil(
            [&]
            {
                std::lock_guard<std::mutex> lock(m_linesMutex);
                return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
            });
    }

    // curl's own multipart body, the token and signature as Base64.
    std::string Post(const std::string& jobID)
    {
        // The fields are given in the order the form reader demands. The @ makes curl send the
        // file's content, and filename= replaces the local name upload.jpg. With -sS there is no
        // progress output, but errors are still printed. The returned text is the body of the
        // service's answer.
        return RunProcess({"curl", "-sS", "--cacert", m_service.CaCertificate(), "-F",
                           "tokenDataAsBase64=dG9rZW4=", "-F", "tokenSignatureAsBase64=c2ln", "-F",
                           "uploadJobId=" + jobID, "-F", "UploadSource=Linux 6.1", "-F",
                           "UploaderVersion=15.0", "-F",
                           "avatarImageFile=@" + m_picture +
                               ";type=image/jpeg;filename=" + "avatarImageFile",
                           m_service.UploadURL()})
            .output;
    }

    // The order of the members is the start-up order, and its reverse the shutdown order. The
    // settings come first because the server below opens its port with them, and they go last
    // because their destructor stops the accept servers.
    ServerSettings m_settings;
    KeepAliveServerFixture m_server;
    RouterFixture m_router{m_server};
    std::mutex m_authorityMutex;
    CertificateAuthorityAnswers m_authority;
    // Stands before m_service because the service's send callback uses this machine.
    HostedMachine m_serviceMachine{m_router, kServiceID};
    // The service is given two callbacks: one turns the decoded token and signature into an
    // uploader, or into nothing if they do not match, and the other carries a result to the
    // uploader's machine.
    PictureUploadService m_service{
        [](const std::vector<std::uint8_t>& token, const std::vector<std::uint8_t>& signature)
            -> std::optional<PictureUploadService::Uploader>
        {
            if (token != kToken || signature != kSignature)
            {
                return std::nullopt;
            }
            // The name shows up in the "picture uploaded" line, the account ID in the published
            // address, and the client ID as the destination of the result.
            return PictureUploadService::Uploader{"alice", kAccountID, kClientID};
        },
        [this](std::uint32_t clientID, const BCommand& result,
               std::function<void(bool, const BCommand&)> done)
        {
            // The callback runs when the acknowledgement arrives or the send fails. The error is
            // turned into a success flag, and the reply is the confirmation that UploadingClient
            // put into its acknowledgement.
            m_serviceMachine.machine.Network()->SendSecureCommand(
                clientID, result,
                [done](const boost::system::error_code& error, const BCommand& reply)
                { done(!error, reply); });
        }};
    std::mutex m_linesMutex;
    std::vector<std::string> m_lines;
    // Must precede m_picture, whose initializer asks it for the path.
    TempDir m_folder;
    std::string m_picture = m_folder.Path() + "/upload.jpg";
};

TEST_F(LoopbackPictureServiceTest,
       AnUploadIsAnsweredPublishedInFourSquaresAndConfirmedOverTheSecureNetwork)
{
    // The test runs these programs for real, so a machine without them skips it instead of
    // failing.
    if (!ToolAvailable("curl") || !ToolAvailable("ffmpeg") || !ToolAvailable("ffprobe") ||
        FindProgram("nginx").empty())
    {
        GTEST_SKIP() << "curl, ffmpeg and nginx are installed by scripts/setup.sh";
    }
    std::string failure;
    ASSERT_TRUE(m_service.Start(failure)) << failure;
    // A picture that is not square: the service cuts the middle.
    ASSERT_EQ(RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                          "testsrc=size=320x200", "-frames:v", "1", m_picture})
                  .exitStatus,
              0);
    // Registered before the upload, so that the result finds a receiver.
    UploadingClient client(m_router);

    const std::string job = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // This answer only accepts the upload. Processing and confirmation follow on the secure
    // network, hence the waits for the observer's lines.
    EXPECT_EQ(Post(job), "{\"s\":1,\"e\":0,\"m\":\"\"}");
    ASSERT_TRUE(Heard("picture uploaded alice " + job));
    // The client records the result before it completes the acknowledgement, so once this line is
    // out heard[0] is filled and can be read without the lock.
    ASSERT_TRUE(Heard("picture confirmed " + job + " success"));
    ASSERT_EQ(client.Count(), 1u);
    const BCommand result = client.heard[0];
    EXPECT_EQ(client.senders[0], kServiceID);
    EXPECT_EQ(result.GetCommandType(), 1);
    EXPECT_EQ(result.GetParamStringA(4).second, job);
    EXPECT_EQ(result.GetParamUInt(1).second, 1u);
    const std::string base = result.GetParamStringA(5).second;
    // The address holds the account ID and keeps "[size]" literally; the client fills it in for
    // the size it wants.
    EXPECT_EQ(base, "https://" + m_service.PictureHost() + "/pictures/3000001/1/[size].jpg");
    const auto uploads = m_service.GetUploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].form.uploadSource, "Linux 6.1");
    EXPECT_EQ(uploads[0].form.uploaderVersion, "15.0");
    EXPECT_EQ(uploads[0].form.contentType, "image/jpeg");
    // Compared as an optional, so an upload still waiting for its confirmation would fail here as
    // well as a rejected one.
    EXPECT_EQ(uploads[0].confirmed, std::optional<bool>(true));

    for (const int size : {16, 64, 128, 256})
    {
        SCOPED_TRACE(size);
        std::string address = base;
        // Six is the length of "[size]". For 64 the path becomes /pictures/3000001/1/64.jpg.
        address.replace(address.find("[size]"), 6, std::to_string(size));
        const std::string fetched = m_folder.Path() + "/" + std::to_string(size) + ".jpg";
        // The picture goes to the file through -o, which leaves only the -w text, status and
        // content type, on the output.
        EXPECT_EQ(RunProcess({"curl", "-sS", "--cacert", m_service.CaCertificate(), "-o", fetched,
                              "-w", "%{http_code} %{content_type}", address})
                      .output,
                  "200 image/jpeg");
        // Prints codec, width and height of the first video stream without a section name, for
        // example "mjpeg,64,64" and a line end.
        EXPECT_EQ(RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                              "stream=codec_name,width,height", "-of", "csv=p=0", fetched})
                      .output,
                  "mjpeg," + std::to_string(size) + "," + std::to_string(size) + "\n");
    }

    // Refused: the answer says so, and nothing follows on the network.
    m_service.SetMode(PictureUploadService::Mode::Refuse);
    const std::string refusedJob = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";
    EXPECT_EQ(Post(refusedJob), "{\"s\":0,\"e\":5,\"m\":\"refused by the test service\"}");
    // That nothing was sent for this job shows further down: a result for it would take the place
    // of the failed job in heard[1].
    ASSERT_TRUE(Heard("picture refused " + refusedJob + " 5"));
    // A failed processing: the result says so, without an address.
    m_service.SetMode(PictureUploadService::Mode::FailProcessing);
    const std::string failedJob = "6fa459ea-ee8a-3ca4-894e-db77e160355e";
    EXPECT_EQ(Post(failedJob), "{\"s\":1,\"e\":0,\"m\":\"\"}");
    // Waits for the count and not for a confirmation line, since the client does not confirm a
    // failed result. Two means the first upload and this one.
    ASSERT_TRUE(WaitUntil([&] { return client.Count() == 2; }));
    {
        std::lock_guard<std::mutex> lock(client.mutex);
        EXPECT_EQ(client.heard[1].GetParamStringA(4).second, failedJob);
        EXPECT_EQ(client.heard[1].GetParamUInt(1).second, 0u);
        EXPECT_FALSE(client.heard[1].HasParam(5));
    }
}

// Exercises the reader alone, without a server: one well-formed body is accepted, then variations
// of it are refused.
TEST(PictureUploadFormTest, OnlyTheSixFieldsInOrderWithStandardBase64AreAnUpload)
{
    const std::string type = "multipart/form-data; boundary=XyZ";
    // The extra text goes right after the quoted name, so it can add a parameter to that header
    // and, after a line end, another header.
    const auto part =
        [](const std::string& name, const std::string& value, const std::string& extra = "")
    {
        return "--XyZ\r\nContent-Disposition: form-data; name=\"" + name + "\"" + extra +
               "\r\n\r\n" + value + "\r\n";
    };
    const std::string job = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // The length is given because the content has a zero byte, at which a plain literal would stop
    // after eight bytes. The third to eighth bytes, a line end and "--Xy", start like a delimiter,
    // but a zero follows where the boundary has its Z.
    const std::string file = part("avatarImageFile", std::string("\xff\xd8\r\n--Xy\0Z", 10),
                                  "; filename=\"avatarImageFile\"\r\nContent-Type: image/jpeg");
    // The two values cover both paddings: "token" has five bytes and ends in one equals sign,
    // "sign" has four and ends in two.
    const std::string head = part("tokenDataAsBase64", "dG9rZW4=") +
                             part("tokenSignatureAsBase64", "c2lnbg==") + part("uploadJobId", job) +
                             part("UploadSource", "Linux") + part("UploaderVersion", "1");
    std::string failure;
    const auto form = ParsePictureUploadForm(type, head + file + "--XyZ--\r\n", failure);
    ASSERT_TRUE(form) << failure;
    EXPECT_EQ(std::string(form->token.begin(), form->token.end()), "token");
    EXPECT_EQ(std::string(form->signature.begin(), form->signature.end()), "sign");
    EXPECT_EQ(form->jobID, job);
    // The file keeps its bytes, a line end and a near-boundary included.
    EXPECT_EQ(form->picture.size(), 10u);
    EXPECT_EQ(form->contentType, "image/jpeg");

    // The Base64 rows differ from the good body only in the token: "-_8=" uses the URL-safe
    // characters for what the standard alphabet writes as "+/8=", and "dG9rZW4" lacks its padding.
    // The job ID row carries a line break, and job IDs appear in the service's reported lines.
    const struct
    {
        const char* what;
        std::string type;
        std::string body;
    } refused[] = {
        {"not multipart", "application/json", head + file + "--XyZ--\r\n"},
        {"no boundary", "multipart/form-data", head + file + "--XyZ--\r\n"},
        {"no closing boundary", type, head + file},
        {"a field missing", type, part("tokenDataAsBase64", "dG9rZW4=") + file + "--XyZ--\r\n"},
        {"fields swapped", type,
         part("tokenSignatureAsBase64", "c2lnbg==") + part("tokenDataAsBase64", "dG9rZW4=") +
             part("uploadJobId", job) + part("UploadSource", "Linux") +
             part("UploaderVersion", "1") + file + "--XyZ--\r\n"},
        {"URL-safe Base64", type,
         part("tokenDataAsBase64", "-_8=") + part("tokenSignatureAsBase64", "c2lnbg==") +
             part("uploadJobId", job) + part("UploadSource", "Linux") +
             part("UploaderVersion", "1") + file + "--XyZ--\r\n"},
        {"unpadded Base64", type,
         part("tokenDataAsBase64", "dG9rZW4") + part("tokenSignatureAsBase64", "c2lnbg==") +
             part("uploadJobId", job) + part("UploadSource", "Linux") +
             part("UploaderVersion", "1") + file + "--XyZ--\r\n"},
        {"a job ID that is no GUID", type,
         part("tokenDataAsBase64", "dG9rZW4=") + part("tokenSignatureAsBase64", "c2lnbg==") +
             part("uploadJobId", "job 1\nforged line") + part("UploadSource", "Linux") +
             part("UploaderVersion", "1") + file + "--XyZ--\r\n"},
        {"the picture not a file part", type,
         head + part("avatarImageFile", "\xff\xd8") + "--XyZ--\r\n"},
        {"headers without end", type, "--XyZ\r\nContent-Disposition: form-data; name=\"a\""},
    };
    for (const auto& entry : refused)
    {
        SCOPED_TRACE(entry.what);
        // Only the refusal counts; the wording of the reason is left open.
        EXPECT_FALSE(ParsePictureUploadForm(entry.type, entry.body, failure));
    }
}

}  // namespace
}  // namespace kltest
