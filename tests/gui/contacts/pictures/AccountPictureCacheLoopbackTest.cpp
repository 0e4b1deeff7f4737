#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/text/TextConversion.h"
#include "gui/contacts/pictures/AccountPictureDownload.h"
#include "gui/mainwindow/dialogs/proxy/WorkingProxy.h"
#include "tests/gui/contacts/pictures/PictureCacheFixture.h"
#include "tests/support/Polling.h"
#include "tests/support/http/NginxServer.h"

namespace klgui
{
namespace
{

// A working-proxy listener that never answers: the first attempt goes
// direct, as it does before the detection has a result.
class UnansweredProxyListener : public klclientbase::WorkingProxy::Listener
{
public:
    void SendWorkingProxyRequest(ResponseFunction) override {}
};

// The cache with the program's own downloader against nginx over HTTPS on
// loopback: the picture host is that server, so its address passes the
// check and arrives as a picture; the same file over plain HTTP is refused
// and never requested.
TEST(AccountPictureCacheLoopbackTest, PicturesOfThePictureHostArriveOverHttpsAndPlainHttpIsRefused)
{
    if (!kltest::ToolAvailable("ffmpeg"))
    {
        GTEST_SKIP() << "ffmpeg makes the pictures of the test";
    }
    kltest::NginxServer nginx;
    std::string failure;
    if (!nginx.Start(failure))
    {
        GTEST_SKIP() << failure;
    }
    const std::string folder = nginx.Root() + "/pictures/64";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/a.png", std::ios::binary)
        << kltest::PictureFile("png", 64, "20A040", 0xC0);

    kltest::GuiSettingsFixture settings;
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    kltest::EventRecorder events({klshared::EVENT_ACCOUNT_PICTURE_CHANGED});
    const std::string secure = nginx.TlsUrl("/pictures/[size]/a.png");
    const std::string host = secure.substr(8, secure.find('/', 8) - 8);
    settings.Set(klhelper::BaseSettingsKeys::AccountPictureHost, klhelper::Utf8ToWString(host));

    AccountPictureDownload::Environment environment;
    const auto listener = std::make_shared<UnansweredProxyListener>();
    environment.proxySource = [listener]
    { return std::make_shared<klclientbase::WorkingProxy>(listener); };
    environment.timers = std::make_shared<kltest::ManualTimerSource>();
    environment.caCertificateFile = nginx.CaCertificate();
    const auto cache = std::make_shared<AccountPictureCacheOSX>(
        std::make_unique<AccountPictureDownload>(environment), nullptr,
        std::make_shared<kltest::ManualTimerSource>(), nullptr);
    cache->Init();

    const std::string plain = nginx.Url("/pictures/[size]/a.png");
    EXPECT_EQ(cache->GetPicture(8, plain, AccountPictureSize::Size64, 0), nullptr);
    EXPECT_TRUE(log.Contains("Denied account picture [8] download from " + plain));
    EXPECT_EQ(cache->GetPicture(7, secure, AccountPictureSize::Size64, 0), nullptr);
    ASSERT_TRUE(kltest::WaitUntil([&] { return !events.Types().empty(); }));
    const auto raised = events.Take();
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].second->GetUInt(klshared::PROPERTY_ACCOUNT_ID), 7u);

    const auto picture = cache->GetPicture(7, secure, AccountPictureSize::Size64, 0);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetImage().PixelWidth(), 64u);
    EXPECT_NEAR(static_cast<double>(picture->GetImage().PixelAt(10, 10) >> 24), 0xC0, 1);
    EXPECT_NEAR(static_cast<double>((picture->GetImage().PixelAt(10, 10) >> 8) & 0xFF), 0xA0, 2);
    // One request reached the server, over HTTPS; nginx writes its line
    // after the answer, so it may come later.
    ASSERT_TRUE(kltest::WaitUntil(
        [&] { return nginx.AccessLog().find("/pictures/64/a.png") != std::string::npos; }));
    const std::string access = nginx.AccessLog();
    EXPECT_EQ(access.find("/pictures/64/a.png"), access.rfind("/pictures/64/a.png"));
    cache->Shutdown();
}

}  // namespace
}  // namespace klgui
