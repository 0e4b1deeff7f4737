/*
 * Drives the cloud storage picker's in-process side without a page: requests go straight into the
 * picker's dispatcher, and the complete answers come back for comparison. A test makes a picker,
 * puts data in through Open or Navigate and then asks for a command path as the page would. What
 * the page posts comes out again through the callbacks given to Open, through the window closing
 * or as lines in a captured log. The last test leaves the picker aside and checks the pieces
 * beneath it: result records, byte buffers and dispatchers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "gui/webview/CloudStorageRequestHandlerFactory.h"
#include "gui/webview/CloudStorageWebView.h"
#include "gui/webview/HttpRequestHandlers.h"
#include "tests/support/LogFileCapture.h"

namespace klgui
{
namespace CloudStorage
{
namespace
{
using BrowserUI::InProcessResponse;
using BrowserUI::ReadResponse;
using BrowserUI::SRequestInfo;

SRequestInfo Post(const std::string& body)
{
    SRequestInfo request;
    request.isPost = true;
    // The size of a body has to fit into 32 bits, the width of the length passed here.
    request.body =
        klhelper::ByteArrayTuple::Copy(body.data(), static_cast<std::uint32_t>(body.size()));
    request.contentType = L"application/json";
    return request;
}

InProcessResponse Ask(CloudStorageWebView& picker, const std::wstring& path,
                      const SRequestInfo& request = SRequestInfo())
{
    // A path without a handler comes back as status 0, so tests can ask for unknown paths without
    // a null check of their own.
    return ReadResponse(picker.GetHttpRequestDispatcher()->Dispatch(path, request));
}

const std::wstring kCommands = L"/kolmarinth_internal/cloudstorage";

// A picker whose window closes when the test's handle goes (an open window
// keeps itself and its picker alive).
std::shared_ptr<CloudStorageWebView> MakePicker()
{
    auto picker = CloudStorageWebView::CreateCloudFilePickerWindow();
    // The returned handle has a reference count of its own, apart from the one the open window
    // shares. Its last release therefore runs the deleter although the picker is still alive. The
    // deleter deletes nothing: it closes the window, and the handle it captured keeps the picker
    // valid during that call.
    CloudStorageWebView* const raw = picker.get();
    return std::shared_ptr<CloudStorageWebView>(
        raw, [picker](CloudStorageWebView*) { picker->Close(); });
}

TEST(CloudStoragePickerRequestsTest, TheFiveCommandsAreRoutedExactlyAndAnsweredInProcess)
{
    const auto picker = MakePicker();
    std::vector<std::wstring> changed;
    std::vector<std::wstring> chosen;
    picker->Open(
        L"", L"", [&](const std::wstring& t) { changed.push_back(t); },
        [&](const std::wstring& t) { chosen.push_back(t); });

    // No authentications stored: the result member alone.
    InProcessResponse answer = Ask(*picker, kCommands + L"/GetAuthentications.cmd");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.mimeType, L"application/json");
    EXPECT_EQ(answer.body, "{\"result\":\"Success\"}");
    // The text given to Navigate appears under "content" as JSON, not as a quoted string, so it
    // has to be valid JSON itself.
    picker->Navigate(L"{\"oauthData\":[]}", L"box");
    EXPECT_EQ(Ask(*picker, kCommands + L"/GetAuthentications.cmd").body,
              "{\"result\":\"Success\",\"content\":{\"oauthData\":[]}}");

    // The posted text reaches the callback character for character; a number in place of the array
    // is passed on as well. The command picks the callback: AuthenticationChanged fills the first
    // list, FilesSelected the second.
    answer = Ask(*picker, kCommands + L"/AuthenticationChanged.cmd", Post("{\"oauthData\":1}"));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.mimeType, L"text/plain");
    EXPECT_EQ(answer.body, "");
    Ask(*picker, kCommands + L"/FilesSelected.cmd", Post("{\"files\":[]}"));
    EXPECT_EQ(changed, std::vector<std::wstring>{L"{\"oauthData\":1}"});
    EXPECT_EQ(chosen, std::vector<std::wstring>{L"{\"files\":[]}"});

    // Another case, another path or a bare command: no handler, status 0.
    for (const std::wstring& path :
         {std::wstring(L"/Kolmarinth_internal/cloudstorage/Cancel.cmd"), kCommands + L"/cancel.cmd",
          kCommands + L"/Other.cmd", std::wstring(L"/Cancel.cmd"), std::wstring(L"")})
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(path));
        answer = Ask(*picker, path);
        // Status 0 tells an unrouted path from a command that has nothing to say, which answers
        // 200 with an empty body.
        EXPECT_EQ(answer.status, 0);
        EXPECT_EQ(answer.mimeType, L"");
    }
}

TEST(CloudStoragePickerRequestsTest, OpeningTwiceDeliversEachResultToBothSlots)
{
    const auto picker = MakePicker();
    int first = 0;
    int second = 0;
    // Open adds its callbacks to those already there instead of replacing them, and a null one is
    // accepted for the chosen files. One posted change therefore raises both counters to 1.
    picker->Open(
        L"", L"", [&](const std::wstring&) { ++first; }, nullptr);
    picker->Open(
        L"", L"", [&](const std::wstring&) { ++second; }, nullptr);
    Ask(*picker, kCommands + L"/AuthenticationChanged.cmd", Post("{}"));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // The window exists from the creation until the page's cancel closes it.
    EXPECT_TRUE(picker->IsOpen());
    // MakePicker's deleter calls Close once more at the end of the test, so Close must tolerate a
    // picker that its page has already cancelled.
    Ask(*picker, kCommands + L"/Cancel.cmd");
    EXPECT_FALSE(picker->IsOpen());
}

TEST(CloudStoragePickerRequestsTest, ThePageAddressCarriesTheLanguageAndTheProvider)
{
    const auto picker = MakePicker();
    // An empty provider drops the whole parameter instead of sending it without a value.
    picker->Navigate(L"", L"");
    EXPECT_EQ(picker->GetPageAddress(), L"https://cloudstorage.kolmarinth.example/picker?lang=en");
    picker->Navigate(L"", L"drive");
    EXPECT_EQ(picker->GetPageAddress(),
              L"https://cloudstorage.kolmarinth.example/picker?lang=en&selectedProvider=drive");
}

TEST(CloudStoragePickerRequestsTest, OnlyThePickersOwnHostOverHttpsIsAnsweredInProcess)
{
    struct Case
    {
        const char* url;
        bool claimed;
    };
    // The host is compared as a whole and without regard to case, the path by its beginning and
    // with its case. The second address passes despite capitals, the explicit port 443 and the
    // doubled slash. In the "@" address the text before the sign is only user information and the
    // host is evil.example; in the one before it the known name is just the front of a longer
    // host. "/other/kolmarinth_internal" fails because the prefix is not at the start of the path.
    const Case cases[] = {
        {"https://cloudstorage.kolmarinth.example/kolmarinth_internal/cloudstorage/"
         "GetAuthentications.cmd",
         true},
        {"https://CloudStorage.Kolmarinth.example:443//kolmarinth_internal/x", true},
        {"http://cloudstorage.kolmarinth.example/kolmarinth_internal/cloudstorage/Cancel.cmd",
         false},
        {"https://evil.example/kolmarinth_internal/cloudstorage/GetAuthentications.cmd", false},
        {"https://cloudstorage.kolmarinth.example.evil.example/kolmarinth_internal/", false},
        {"https://cloudstorage.kolmarinth.example@evil.example/kolmarinth_internal/", false},
        {"https://cloudstorage.kolmarinth.example/other/kolmarinth_internal", false},
        {"https://cloudstorage.kolmarinth.example/Kolmarinth_internal/x", false},
        {"not a url", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(CloudStorageWebView::ClaimsRequest(c.url), c.claimed);
    }
}

TEST(CloudStoragePickerRequestsTest, ThePagesLogMessagesBecomeLogLinesAtTheirLevel)
{
    const auto picker = MakePicker();
    const kltest::LogFileCapture log;
    struct Case
    {
        const char* body;
        const char* line;
    };
    // The bodies fail at successive stages: "{level" does not parse, {"level":"info"} parses but
    // lacks "msg", and "Warn" has both members but is no known level, since levels are matched
    // with their case. The expected lines all differ, so a line left in the log by an earlier case
    // cannot satisfy a later one.
    const Case cases[] = {
        {"{\"level\":\"warn\",\"msg\":\"slow\"}", "!  CloudStorageWebservice: slow"},
        {"{\"level\":\"error\",\"msg\":\"broken\"}", "!! CloudStorageWebservice: broken"},
        {"{\"level\":\"Warn\",\"msg\":\"x\"}",
         "CloudStorageWebservice: Wrong log level. Level: Warn, Msg: x"},
        {"{\"level\":\"info\"}", "CloudStorageWebservice: invalid log data. Data: {\"level\""},
        {"{level", "CloudStorageWebservice: Corrupted json log data. Data: {level"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body);
        const InProcessResponse answer = Ask(*picker, kCommands + L"/Logging.cmd", Post(c.body));
        // Bad log data shows up in the log alone; the page gets 200 for it too.
        EXPECT_EQ(answer.status, 200);
        EXPECT_TRUE(log.Contains(c.line)) << log.Text();
    }
}

TEST(InProcessAnswersTest, ResultRecordsAndByteRangesAreDeliveredAsThePageReadsThem)
{
    BrowserUI::JSONResponse later;
    later.result = BrowserUI::JSONResponse::TryLater;
    std::wostringstream text;
    later.ToJSON(text);
    EXPECT_EQ(text.str(), L"{\"result\":\"TryLater\"}");
    BrowserUI::JSONResponse list{BrowserUI::JSONResponse::Success, L"[1,{\"a\":2}]"};
    // One stream serves all the records, so it is emptied in between; otherwise the next
    // comparison would find the earlier text in front.
    text.str(L"");
    list.ToJSON(text);
    EXPECT_EQ(text.str(), L"{\"result\":\"Success\",\"content\":[1,{\"a\":2}]}");
    const kltest::LogFileCapture log;
    text.str(L"");
    // A result number outside the known ones still gives valid JSON, with null as the result, and
    // leaves a line in the log.
    BrowserUI::JSONResponse{7, L""}.ToJSON(text);
    EXPECT_EQ(text.str(), L"{\"result\":null}");
    EXPECT_TRUE(log.Contains("JSONResponse::ToJSON: ModuleConnectorOperationResult 7 not known."));

    const std::string bytes = "0123456789";
    BrowserUI::CByteBufferRequestHandler range(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               10, L"text/plain", 200);
    std::uint8_t buffer[4];
    std::string read;
    // Read goes on from where the last call stopped and returns 0 at the end. Ten bytes through a
    // buffer of four can come as 4, 4 and 2, and further calls after the end keep returning 0.
    for (std::uint32_t n = range.Read(buffer, 4); n != 0; n = range.Read(buffer, 4))
    {
        read.append(reinterpret_cast<const char*>(buffer), n);
        EXPECT_LE(n, 4u);
    }
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(range.Read(buffer, 4), 0u);
    EXPECT_EQ(range.Read(nullptr, 4), 0u);

    // A status other than 200: no body is read.
    const auto missing = std::make_shared<BrowserUI::CByteBufferRequestHandler>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), 10, L"text/plain", 404);
    const InProcessResponse answer = ReadResponse(missing);
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.body, "");

    // A dispatcher refuses itself as its own sub-dispatcher.
    const auto dispatcher = std::make_shared<BrowserUI::CHttpRequestDispatcher>();
    // The refusal shows only in the log, as the call returns nothing to check here. The dispatch
    // of "/a/b" then confirms that nothing was attached under "/a".
    dispatcher->AddSubDispatcher(L"/a", dispatcher);
    EXPECT_TRUE(log.Contains("can't add a dispatcher as its own Sub-Dispatcher"));
    EXPECT_FALSE(dispatcher->Dispatch(L"/a/b", {}));
}

}  // namespace
}  // namespace CloudStorage
}  // namespace klgui
