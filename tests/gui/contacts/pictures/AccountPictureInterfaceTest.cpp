/*
 * Checks how AccountPictureInterface hands a user's picture to the cache and brings the result
 * back to the main thread. An upload goes from the interface through a real AccountPictureCacheOSX
 * to RecordingInterfaceUploader, which keeps the callback until the test answers it. The answer
 * returns through the main-thread call, which the fixture points at its own loop, so a test has to
 * run that loop to hear a result. The interface, the list root and the main-thread call are shared
 * by the process; the fixture's destructor puts them back.
 */
#include "gui/contacts/pictures/AccountPictureInterface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "gui/contacts/pictures/AccountPictureCacheOSX.h"
#include "gui/contacts/tree/BuddyTypes.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "settings/store/SettingsKeys.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/gui/support/ManualTimerSource.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kUploadAccount = 4200091;

// Records the uploads the cache hands on; the test answers them.
class RecordingInterfaceUploader : public PictureUploader
{
public:
    // One recorded upload. The callback is kept uncalled, so the test decides when and with which
    // result the upload ends.
    struct Upload
    {
        std::uint32_t accountId;
        std::size_t bytes;
        std::string mimeType;
        PictureUploadCallback callback;
    };

    void UploadPicture(const klbuddytypes::tAccountProperties& account,
                       const klhelper::ByteArrayTuple& data, const std::string& mimeType,
                       PictureUploadCallback callback) override
    {
        // The test waits on another thread than the one that may bring the upload, so the list is
        // guarded by the mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_uploads.push_back({account.accountID, data.Length(), mimeType, std::move(callback)});
        m_changed.notify_all();
    }

    // The `index`th upload, once it came (within ten seconds).
    std::optional<Upload> WaitFor(std::size_t index)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Uploads are never removed, so the index counts from the start of the test: index 0 needs
        // one upload, index 2 needs three.
        if (!m_changed.wait_for(lock, std::chrono::seconds(10),
                                [&] { return m_uploads.size() > index; }))
        {
            return std::nullopt;
        }
        // A copy, so the test can call the callback without holding the lock.
        return m_uploads[index];
    }

    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_uploads.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Upload> m_uploads;
};

struct UploadOutcome
{
    bool called = false;
    bool success = false;
    std::optional<InterfaceError> error;
    // Stays the id of no thread until the callback ran.
    std::thread::id thread;
};

klui::Image GreenUploadPicture(double side)
{
    return klui::ImageWithColor({0, 1, 0, 1}, {side, side});
}

// The interface over a cache of the test's own with a recording uploader;
// the test's thread is the main thread.
class AccountPictureInterfaceTest : public ::testing::Test
{
protected:
    AccountPictureInterfaceTest()
    {
        settings.Set(klhelper::BaseSettingsKeys::AccountPictureHost,
                     std::wstring(L"pictures.test"));
        cache = std::make_shared<AccountPictureCacheOSX>(
            nullptr, uploader, std::make_shared<kltest::ManualTimerSource>(), nullptr);
        cache->Init();
        const std::shared_ptr<AccountPictureCacheBase> held = cache;
        interface->SetCacheSource([held] { return held; });
        // From here on, calls meant for the main thread go to the loop of this fixture.
        SetMainThreadCall(main.call);
    }
    // Cuts the shared objects off before the cache is shut down, so that the interface can no
    // longer reach it through its source.
    ~AccountPictureInterfaceTest() override
    {
        SetMainThreadCall(nullptr);
        interface->SetCacheSource(nullptr);
        CBListRoot::SetInstance(nullptr);
        cache->Shutdown();
        // Its picture queue is a strand of the I/O service, which must not
        // outlive the service (the test program ends it before its exit).
        AccountPictureInterface::ResetSharedInstance();
    }

    // Makes a list root with an account the current one. Without this the interface has no
    // logged-in account to upload for.
    static void SignIn()
    {
        const auto root = CBListRoot::Create();
        klbuddytypes::tAccountProperties properties;
        properties.accountID = kUploadAccount;
        properties.pictureBaseURL = "https://pictures.test/4200091/[size].jpg";
        root->SetAccountProperties(properties);
        CBListRoot::SetInstance(root);
    }

    // Takes the outcome by reference, so it must live until the callback has run. Stopping with 0
    // marks a real answer, in contrast to the 1 of the time limit.
    AccountPictureInterface::UploadFinished Recording(UploadOutcome& outcome)
    {
        return [this, &outcome](bool success, const std::optional<InterfaceError>& error)
        {
            outcome = {true, success, error, std::this_thread::get_id()};
            main.loop->Stop(0);
        };
    }

    // Runs the main loop until a callback stops it (1 after ten seconds).
    int RunMainLoop(const std::function<void()>& body = [] {})
    {
        main.loop->PostDelayed(std::chrono::seconds(10), [this] { main.loop->Stop(1); });
        return main.RunWith(body);
    }

    kltest::GuiSettingsFixture settings;
    kltest::MainThreadTestLoop main;
    const std::shared_ptr<RecordingInterfaceUploader> uploader =
        std::make_shared<RecordingInterfaceUploader>();
    std::shared_ptr<AccountPictureCacheOSX> cache;
    // The one instance the process shares, which is why its cache source has to be set and cleared
    // around each test.
    const std::shared_ptr<AccountPictureInterface> interface =
        AccountPictureInterface::SharedInstance();
};

TEST_F(AccountPictureInterfaceTest, WithoutAPictureTheCallbackHearsCodeOneAtOnce)
{
    UploadOutcome outcome;
    // The loop is not run in this test, so a callback sent through the main-thread call would
    // never arrive.
    interface->UploadAccountPicture(klui::Image(), Recording(outcome));
    ASSERT_TRUE(outcome.called) << "on the calling thread, before the call returns";
    EXPECT_FALSE(outcome.success);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, 1);
    EXPECT_EQ(outcome.thread, std::this_thread::get_id());
}

TEST_F(AccountPictureInterfaceTest, PreparationFailuresAndAMissingRootReachTheMainThread)
{
    struct Case
    {
        const char* name;
        klui::Image picture;
        bool signedIn;
        int code;
    };
    // A side of 100 fails in the preparation with code 2. A side of 200 gets past that and fails
    // with code 6 for want of a list root.
    const Case cases[] = {
        {"too small", GreenUploadPicture(100), true, 2},
        {"no contact list", GreenUploadPicture(200), false, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.signedIn)
        {
            SignIn();
        }
        else
        {
            CBListRoot::SetInstance(nullptr);
        }
        UploadOutcome outcome;
        // The 0 shows that the callback stopped the loop.
        ASSERT_EQ(
            RunMainLoop([&] { interface->UploadAccountPicture(c.picture, Recording(outcome)); }),
            0);
        EXPECT_FALSE(outcome.success);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, c.code);
        EXPECT_EQ(outcome.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(uploader->Count(), 0u) << "nothing was handed to the uploader";
}

TEST_F(AccountPictureInterfaceTest, TheUploadersResultReachesTheCallbackOnceOnTheMainThread)
{
    SignIn();
    const struct
    {
        PictureErrorCode result;
        bool success;
        // The error code expected by the caller; no value means that no error may be given.
        std::optional<int> code;
    } cases[] = {
        {PictureErrorCode::Success, true, std::nullopt},
        {PictureErrorCode::Timeout, false, 7},
        {PictureErrorCode::Failure, false, 6},
    };
    std::size_t index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.result));
        UploadOutcome outcome;
        interface->UploadAccountPicture(GreenUploadPicture(300), Recording(outcome));
        // This blocks the main thread without running its loop, so preparing the picture and
        // handing it on must not need the main thread.
        const auto upload = uploader->WaitFor(index++);
        ASSERT_TRUE(upload);
        EXPECT_EQ(upload->accountId, kUploadAccount);
        EXPECT_EQ(upload->mimeType, "image/jpeg");
        EXPECT_GT(upload->bytes, 0u);
        EXPECT_LE(upload->bytes, AccountPictureInterface::kMaxUploadBytes);
        // Handing the picture to the uploader is not yet a result; the callback waits for the
        // uploader's answer.
        EXPECT_FALSE(outcome.called);
        // The uploader answers on a thread of its own.
        std::thread answer;
        ASSERT_EQ(RunMainLoop([&] { answer = std::thread([&] { upload->callback(c.result); }); }),
                  0);
        // The thread's lambda refers to upload and c of this pass, so it has to end before they
        // do.
        answer.join();
        EXPECT_EQ(outcome.success, c.success);
        EXPECT_EQ(outcome.error.has_value(), c.code.has_value());
        if (outcome.error && c.code)
        {
            EXPECT_EQ(outcome.error->code, *c.code);
        }
        // The answer was given on the other thread, so this shows that the result was moved to the
        // main thread.
        EXPECT_EQ(outcome.thread, std::this_thread::get_id());
    }

    // Without a callback the picture is uploaded all the same.
    interface->UploadAccountPicture(GreenUploadPicture(300), nullptr);
    // The index is 3 by now, as the three cases took uploads 0 to 2.
    const auto silent = uploader->WaitFor(index);
    ASSERT_TRUE(silent);
    // Answering must also work when there is no one to tell.
    silent->callback(PictureErrorCode::Success);
}

TEST_F(AccountPictureInterfaceTest, QueriesWithoutAnAccountOrACacheAnswerNothing)
{
    // No one is signed in yet, and the account id may be left out by passing null.
    EXPECT_EQ(interface->AccountPictureForLoggedInAccount(AccountPictureSize::Size64, nullptr)
                  .GetPixels(),
              nullptr);
    SignIn();
    std::uint32_t accountId = 0;
    interface->AccountPictureForLoggedInAccount(AccountPictureSize::Size64, &accountId);
    // The id is filled in whether or not there is a picture to return.
    EXPECT_EQ(accountId, kUploadAccount);
    // The source itself is set but gives no cache, which the interface has to check at each use.
    interface->SetCacheSource([] { return std::shared_ptr<AccountPictureCacheBase>(); });
    EXPECT_EQ(interface->AccountPictureForAccountId(kUploadAccount, "https://pictures.test/x",
                                                    AccountPictureSize::Size64)
                  .GetPixels(),
              nullptr);
    // Sign-in and sign-out without a cache change nothing and do not fail.
    interface->SetupForLoggedInAccount();
    interface->LogoutAccount();
}

}  // namespace
}  // namespace klgui
