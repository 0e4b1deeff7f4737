#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/text/TextConversion.h"
#include "gui/client/window/comment/ConsoleUrl.h"
#include "gui/client/window/comment/SessionCommentViewController.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/SettingsKeys.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/ProcessRunner.h"

namespace klgui
{
namespace
{

// The four values python's urllib reads back from the page's address, one
// a line: client GUID, language, version, platform; then the view type.
constexpr const char* kParseAddress = R"(
import sys, urllib.parse
address = urllib.parse.urlsplit(sys.argv[1])
query = urllib.parse.parse_qs(address.query, keep_blank_values=True, strict_parsing=True)
print(address.scheme + "://" + address.netloc)
for key in ("clientguid", "lng", "version", "platform", "viewtype"):
    values = query[key]
    assert len(values) == 1, key
    print(values[0])
)";

class SessionCommentTest : public kltest::ClientFixture
{
protected:
    SessionCommentTest() : ClientFixture(7640) {}

    void SetSetting(const wchar_t* key, const klhelper::PropertyValue& value)
    {
        settings->SetProperty(key, value, true, klhelper::ChangedByLogic);
    }
};

TEST_F(SessionCommentTest, TheAddressCarriesItsFourValuesAsPythonReadsThem)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    // Values that would add or change parameters of the page if they were
    // put in as they are.
    SetSetting(klhelper::BaseSettingsKeys::Version,
               klhelper::PropertyValue(std::wstring(L"15.2 beta&viewtype=Mac")));
    const std::wstring guid = L"{0F2A-77}&lng=xx#frag+1 2=3?%41";
    const auto address = ConsoleUrlWithClientGUID(guid);
    ASSERT_TRUE(address);
    const auto out = kltest::RunPython(kParseAddress, {klhelper::WStringToUtf8(*address)});
    ASSERT_TRUE(out) << klhelper::WStringToUtf8(*address);
    EXPECT_EQ(*out, "https://login.kolmarinth.com\n" + klhelper::WStringToUtf8(guid) + "\n" +
                        klhelper::WStringToUtf8(klshared::GetLanguageSetting()) + "\n" +
                        "15.2 beta&viewtype=Mac\n4096\nWindows\n");
}

TEST_F(SessionCommentTest, TheConsoleLabelFollowsTheSetting)
{
    struct Case
    {
        int setting;
        const wchar_t* label;
    };
    const Case cases[] = {{0, L"login"},  {1, L"dev01"},  {12, L"preview4"},
                          {13, L"login"}, {-1, L"login"}, {1000, L"login"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.setting);
        SetSetting(klshared::UserSettingsKeys::ConsoleUrlPrefix,
                   klhelper::PropertyValue(c.setting));
        EXPECT_EQ(GetConsoleUrlPrefix(), c.label);
        EXPECT_EQ(GetConsoleBaseUrl(), L"https://" + std::wstring(c.label) + L".kolmarinth.com/");
    }
}

TEST_F(SessionCommentTest, ThePopoverShowsThePageAndClosesWhenThePageAsks)
{
    testing::internal::CaptureStdout();
    auto comment = ShowSessionComment(L"{guid-1}");
    const auto window = comment->GetWindow();
    ASSERT_TRUE(comment->GetTargetURL());
    EXPECT_TRUE(window->IsVisible());
    EXPECT_TRUE(window->IsTransient());
    EXPECT_EQ(window->GetFrame().width, 500);
    EXPECT_EQ(window->GetFrame().height, 400);
    EXPECT_EQ(window->GetLabel("Address"), klhelper::WStringToUtf8(*comment->GetTargetURL()));
    EXPECT_EQ(comment->GetSelectedTabIdentifier(), "HostedBrowserTabBrowser");

    const std::string number = std::to_string(window->GetNumber());
    EXPECT_TRUE(
        klplatform::HandleWindowCommandLine("set " + number + " Address https://other.example/")
            .acted);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(window->GetLabel("Address"), "https://other.example/");
    EXPECT_TRUE(
        klplatform::HandleWindowCommandLine("set " + number + " Address about:close").acted);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(window->GetLabel("Address"), "https://other.example/");

    // The hosting window closing closes the comment too.
    auto second = ShowSessionComment(L"{guid-2}");
    second->HostingWindowDidClose();
    EXPECT_FALSE(second->GetWindow()->IsVisible());
    testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace klgui
