/*
 * Drives an AccountPictureLoader against a picture cache whose downloads the test completes by
 * hand, and records what reaches the loader's delegate. A request delivers a placeholder at once
 * and starts a download; when that download completes, the cache raises the account's change event
 * and the loader delivers again with the real pixels. The last two tests follow the same path
 * through a notice and a message box, whose window labels show which picture is up. The cache
 * source and the main thread call are shared by the whole process, so the fixture sets them before
 * each test and clears them afterwards.
 */
#include "gui/contacts/pictures/AccountPictureLoader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "gui/contacts/pictures/AccountPictureCacheOSX.h"
#include "gui/contacts/pictures/AccountPictureImages.h"
#include "gui/contacts/pictures/AccountPictureInterface.h"
#include "gui/contacts/pictures/AccountPictureWindowLoads.h"
#include "gui/contacts/tree/BListContact.h"
#include "gui/contacts/tree/BuddyTypes.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/mainwindow/boxes/CMessageBoxController.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/mainwindow/notifications/NotificationPool.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/contacts/pictures/PictureCacheFixture.h"
#include "tests/gui/support/ManualTimerSource.h"

namespace klgui
{
namespace
{

// The number is repeated in the address below, in the expected download addresses and in the
// window label "Picture 4200077", so all of them have to change together.
constexpr std::uint32_t kLoaderAccount = 4200077;
constexpr std::uint32_t kLoaderOtherAccount = 4200078;
const std::string kLoaderPictures = "https://pictures.test/4200077/[size].jpg";

// Keeps a copy of each container in order of arrival, so for a request of one size index 0 is the
// placeholder and index 1 the downloaded picture.
class RecordingPictureDelegate final : public AccountPictureLoaderDelegate
{
public:
    void DidLoadAccountPictureWithContainer(const AccountPictureLoaderContainer& container) override
    {
        // The container is recorded before the hook runs, so a hook that stops the loop or
        // destroys the loader already finds the delivery counted.
        containers.push_back(container);
        // Calling an empty std::function throws, and several tests set no hook at all.
        if (onDelivery)
        {
            onDelivery();
        }
    }

    std::vector<AccountPictureLoaderContainer> containers;
    std::function<void()> onDelivery;
};

// JPEG is lossy, so blue is tested as a range and not as one exact value. The pixel is read as
// alpha, red, green, blue from the top byte down: 0xFF0000FE passes with a blue of 254, while
// 0xFF3000FF fails because its red of 48 is not below 40.
bool IsLoaderBlue(std::uint32_t pixel)
{
    return (pixel >> 24) == 0xFF && ((pixel >> 16) & 0xFF) < 40 && ((pixel >> 8) & 0xFF) < 40 &&
           (pixel & 0xFF) > 215;
}

// The event carries only the account ID and no picture, so a listener has to compare the ID with
// its own and then look the picture up in the cache.
void RaiseLoaderPictureChanged(std::uint32_t accountId)
{
    auto properties = std::make_shared<klshared::CEventProperties>();
    properties->SetUInt(klshared::PROPERTY_ACCOUNT_ID, accountId);
    klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_ACCOUNT_PICTURE_CHANGED,
                                                   properties);
}

// The picture cache of the cache's own tests (recording downloader, host
// "pictures.test") behind the interface; the test's thread is the main
// thread. Downloads are answered with a blue JPEG that ffmpeg made.
class AccountPictureLoaderTest : public ::testing::Test
{
protected:
    // Runs after the members are built, so the cache and the loop already exist when they are
    // handed to the process-wide hooks.
    AccountPictureLoaderTest()
    {
        const std::shared_ptr<AccountPictureCacheBase> held = pictures.cache;
        // The lambda owns a share of the cache, which keeps the cache alive for as long as this
        // source is installed.
        AccountPictureInterface::SharedInstance()->SetCacheSource([held] { return held; });
        SetMainThreadCall(main.call);
    }
    // The body of a destructor runs before the members are destroyed, so both hooks are cleared
    // while the loop and the cache behind them still exist.
    ~AccountPictureLoaderTest() override
    {
        SetMainThreadCall(nullptr);
        AccountPictureInterface::SharedInstance()->SetCacheSource(nullptr);
    }
    void SetUp() override
    {
        // The same picture that Deliver hands out is made once here. Skipping in SetUp keeps the
        // test body from running, so a machine without ffmpeg reports a skip and not a series of
        // failed pixel checks.
        if (kltest::PictureFile("jpg", 64, "0000ff").empty())
        {
            GTEST_SKIP() << "no ffmpeg to make the pictures";
        }
    }

    std::vector<std::string> Addresses() const { return pictures.downloader->Addresses(); }
    // Answers download `index` with the blue picture.
    void Deliver(std::size_t index)
    {
        // The index counts the downloads in the order in which they were requested, starting at 0
        // for each test, because GoogleTest builds a new fixture every time.
        pictures.downloader->Complete(index, true, kltest::PictureFile("jpg", 64, "0000ff"),
                                      "image/jpeg");
    }

    kltest::PictureCacheFixture pictures;
    kltest::MainThreadTestLoop main;
    const std::shared_ptr<RecordingPictureDelegate> delegate =
        std::make_shared<RecordingPictureDelegate>();
};

TEST_F(AccountPictureLoaderTest, APlaceholderAtOnceThenThePictureOnItsOwnAccountsChange)
{
    AccountPictureLoader loader(delegate);
    loader.LoadAccountPictureForAccountId(kLoaderAccount, kLoaderPictures,
                                          AccountPictureSize::Size64, false);
    // The placeholder arrives inside the load call itself, without the loop running. The check is
    // an ASSERT because the block below indexes the vector.
    ASSERT_EQ(delegate->containers.size(), 1u);
    {
        // The reference lives only in this block: the delivery further down appends to the vector,
        // which may move its elements and leave the reference dangling.
        const auto& first = delegate->containers[0];
        EXPECT_TRUE(first.IsPlaceholder());
        EXPECT_EQ(first.GetSize(), 64);
        ASSERT_NE(first.GetImage().GetPixels(), nullptr) << "the placeholder has pixels";
        // Comparing with the stock placeholder of the same size shows which image was delivered
        // without fixing a colour in the test.
        EXPECT_EQ(first.GetImage().PixelAt(32, 24),
                  AccountPicturePlaceholderForSize(64).PixelAt(32, 24));
    }
    EXPECT_EQ(Addresses(), std::vector<std::string>{"https://pictures.test/4200077/64.jpg"});

    // Another account's change is none of this loader's business.
    RaiseLoaderPictureChanged(kLoaderOtherAccount);
    EXPECT_EQ(delegate->containers.size(), 1u);

    // The cache raises the change itself once the download is in.
    Deliver(0);
    // Completing the download is enough for the second delivery. The test raises no event for this
    // account, and the delivery has already happened when Deliver returns.
    ASSERT_EQ(delegate->containers.size(), 2u);
    const auto& second = delegate->containers[1];
    EXPECT_FALSE(second.IsPlaceholder());
    EXPECT_EQ(second.GetSize(), 64);
    EXPECT_TRUE(IsLoaderBlue(second.GetImage().PixelAt(32, 32)));
    EXPECT_EQ(second.GetImage().PixelWidth(), 64u);
}

TEST_F(AccountPictureLoaderTest, AChangeReportedOnAnotherThreadIsDeliveredOnTheMainThread)
{
    AccountPictureLoader loader(delegate);
    loader.LoadAccountPictureForAccountId(kLoaderAccount, kLoaderPictures,
                                          AccountPictureSize::Size64, true);
    ASSERT_EQ(delegate->containers.size(), 1u);
    EXPECT_TRUE(delegate->containers[0].IsBordered());

    const std::thread::id mainThread = std::this_thread::get_id();
    std::thread::id deliveredOn;
    // Installed after the placeholder has arrived, so the hook fires for the downloaded picture
    // only. It captures locals by reference, which holds because the loop ends and the thread is
    // joined before they go out of scope.
    delegate->onDelivery = [&]
    {
        deliveredOn = std::this_thread::get_id();
        main.loop->Stop(0);
    };
    // Ends the loop with code 1 after 20 seconds, so a lost delivery fails the test instead of
    // hanging it. A delivery ends it with code 0.
    main.loop->PostDelayed(std::chrono::seconds(20), [this] { main.loop->Stop(1); });
    std::thread completer;
    // The thread starts from inside the running loop. It completes the download, so the change is
    // raised off the main thread and the loader has to pass its delivery through the main thread
    // call to the loop.
    const int code = main.RunWith([&] { completer = std::thread([this] { Deliver(0); }); });
    // The join comes before the assertion: a failed ASSERT returns from the test, and destroying a
    // std::thread that is still joinable terminates the process.
    completer.join();
    ASSERT_EQ(code, 0) << "no delivery";
    EXPECT_EQ(deliveredOn, mainThread);
    ASSERT_EQ(delegate->containers.size(), 2u);
    const auto& picture = delegate->containers[1];
    EXPECT_TRUE(picture.IsBordered());
    EXPECT_FALSE(picture.IsPlaceholder());
    // The frame at the edge, the picture inside it.
    EXPECT_EQ(picture.GetImage().PixelAt(32, 1), AccountPictureBorderForSize(64).PixelAt(32, 1));
    EXPECT_TRUE(IsLoaderBlue(picture.GetImage().PixelAt(32, 32)));
}

TEST_F(AccountPictureLoaderTest, SeveralSizesComeInTheirOrderAndAccountZeroFetchesNothing)
{
    AccountPictureLoader loader(delegate);
    loader.LoadAccountPictureForAccountId(kLoaderAccount, kLoaderPictures,
                                          {AccountPictureSize::Size16, AccountPictureSize::Size128},
                                          false);
    // One placeholder per requested size, in the order of the list: 16 first, then 128. The
    // downloads start in that order too.
    ASSERT_EQ(delegate->containers.size(), 2u);
    EXPECT_EQ(delegate->containers[0].GetSize(), 16);
    EXPECT_EQ(delegate->containers[1].GetSize(), 128);
    EXPECT_EQ(Addresses(), (std::vector<std::string>{"https://pictures.test/4200077/16.jpg",
                                                     "https://pictures.test/4200077/128.jpg"}));

    // A delegate of its own starts counting at zero, apart from the two containers above.
    const auto nobody = std::make_shared<RecordingPictureDelegate>();
    AccountPictureLoader zero(nobody);
    zero.LoadAccountPictureForAccountId(0, kLoaderPictures, AccountPictureSize::Size64, false);
    ASSERT_EQ(nobody->containers.size(), 1u);
    EXPECT_TRUE(nobody->containers[0].IsPlaceholder());
    // Asked directly, the interface gives an image without pixels for account 0, so the
    // placeholder delivered above is the loader's own doing.
    EXPECT_EQ(AccountPictureInterface::SharedInstance()
                  ->AccountPictureForAccountId(0, kLoaderPictures, AccountPictureSize::Size64)
                  .GetPixels(),
              nullptr);
    EXPECT_EQ(Addresses().size(), 2u) << "account 0 starts no download";
}

TEST_F(AccountPictureLoaderTest, AContactItemsPictureFollowsItsAccount)
{
    klbuddytypes::EntryRecord record;
    record.accountID = kLoaderAccount;
    record.pictureBaseURL = kLoaderPictures;
    const auto contact = std::make_shared<BListContact>(record);
    AccountPictureLoader loader(delegate);
    // The loader takes both the account ID and the picture address from the contact's record, and
    // from there on behaves as if it had been given them directly.
    loader.LoadAccountPictureForBuddyItem(contact, AccountPictureSize::Size64, false);
    EXPECT_EQ(loader.GetAccountId(), kLoaderAccount);
    ASSERT_EQ(delegate->containers.size(), 1u);
    Deliver(0);
    ASSERT_EQ(delegate->containers.size(), 2u);
    EXPECT_TRUE(IsLoaderBlue(delegate->containers[1].GetImage().PixelAt(10, 10)));
}

TEST_F(AccountPictureLoaderTest, AGoneDelegateOrLoaderHearsNothing)
{
    // Held by pointer so that the hook below can destroy the loader in the middle of a delivery.
    auto loader = std::make_unique<AccountPictureLoader>(delegate);
    loader->LoadAccountPictureForAccountId(kLoaderAccount, kLoaderPictures,
                                           AccountPictureSize::Size64, false);
    // The delegate drops the loader when it hears of the picture.
    delegate->onDelivery = [&loader] { loader.reset(); };
    // The loader is destroyed inside its own call to the delegate, so it must not touch its
    // members once that call returns.
    Deliver(0);
    EXPECT_FALSE(loader);
    ASSERT_EQ(delegate->containers.size(), 2u);
    // The account matches, but the loader is gone, so the count stays at 2.
    RaiseLoaderPictureChanged(kLoaderAccount);
    EXPECT_EQ(delegate->containers.size(), 2u);
}

// The notices and boxes of the main window with the loaders the
// application installs: the placeholder by name at once, the account's
// pixels once the download is in.
TEST_F(AccountPictureLoaderTest, ANoticeShowsThePlaceholderThenTheAccountsPicture)
{
    // The pool is shared by the whole process; starting with a fresh one makes the window at index
    // 0 the notice shown here.
    NotificationPool::ResetSharedInstance();
    const auto pool = NotificationPool::SharedInstance();
    NotificationWindowEnvironment environment;
    environment.timers = std::make_shared<kltest::ManualTimerSource>();
    // The picture loader has to be part of the environment before the notice is shown, because the
    // notice asks for its placeholder while it is being shown.
    environment.loadAccountPicture = MakeNotificationPictureLoader();
    pool->SetEnvironment(environment);
    pool->ShowNotificationFromTrayNotification(L"Anna is online", L"Contacts", 0, 0, false, nullptr,
                                               nullptr, 0, kLoaderAccount, kLoaderPictures, 2);
    ASSERT_EQ(pool->NotificationWindows().size(), 1u);
    const auto window = pool->NotificationWindows()[0]->GetWindow();
    // A label that is missing reads as "none", so the failure message tells a missing picture from
    // a wrong one.
    EXPECT_EQ(window->GetLabel("Picture 4200077").value_or("none"), "placeholder");
    // A change while the download still runs finds no picture yet.
    RaiseLoaderPictureChanged(kLoaderAccount);
    EXPECT_EQ(window->GetLabel("Picture 4200077").value_or("none"), "placeholder");
    Deliver(0);
    // With real pixels in place the label gives their size instead of the word "placeholder".
    EXPECT_EQ(window->GetLabel("Picture 4200077").value_or("none"), "64x64");
    const auto image = pool->NotificationWindows()[0]->GetImage();
    ASSERT_TRUE(image.pixels);
    EXPECT_TRUE(IsLoaderBlue(image.pixels->At(32, 32)));
    EXPECT_EQ(image.pixels->At(32, 1), AccountPictureBorderForSize(64).PixelAt(32, 1))
        << "bordered";
    for (const auto& open : pool->NotificationWindows())
    {
        open->Close();
    }
    NotificationPool::ResetSharedInstance();
}

TEST_F(AccountPictureLoaderTest, ABoxWhoseAccountComesAfterItsIconShowsThatAccountsPicture)
{
    // The loader is installed for all boxes of the process, which is why it is taken out again at
    // the end.
    MessageBoxContent::SetPictureLoad(MakeMessageBoxPictureLoad());
    const auto box = std::make_shared<CMessageBoxImpl>(L"T", L"Text", 1, 0, 0, 0, 0, 1);
    // The order of the service's box command: the icon first.
    box->SetIcon(4);
    // At the time of SetIcon the box knows no account. The picture must follow the account and
    // address set afterwards, and by the time of the check below exactly one download has started.
    box->SetAccountID(static_cast<int>(kLoaderAccount));
    box->SetImageURL(kLoaderPictures);
    box->Show();
    const auto controller = box->GetContent()->GetController();
    ASSERT_TRUE(controller);
    const auto window = controller->GetWindow();
    EXPECT_EQ(window->GetLabel("Picture 4200077").value_or("none"), "placeholder");
    EXPECT_EQ(Addresses(), std::vector<std::string>{"https://pictures.test/4200077/64.jpg"})
        << "account 0 of the first request fetched nothing";
    Deliver(0);
    EXPECT_EQ(window->GetLabel("Picture 4200077").value_or("none"), "64x64");
    box->Close();
    MessageBoxContent::SetPictureLoad(nullptr);
}

}  // namespace
}  // namespace klgui
