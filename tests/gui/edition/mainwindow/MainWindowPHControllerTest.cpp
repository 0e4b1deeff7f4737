/*
 * Tests the support module's window controller on its way from a delivered configuration to a
 * started session or an open chat pane. The fixture writes a module bundle into a temporary
 * folder, and Make builds the controller with hooks that record sessions, errors and program ends
 * instead of carrying them out. The tests then drive each stage by hand: they finish the fake
 * sign-in, pump the contact-list server, post notifications and change user defaults. The
 * configuration sits in a shared instance, so it must be reset before a different one is
 * delivered.
 */
#include "gui/edition/mainwindow/MainWindowPHController.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/bytes/PropertyValue.h"
#include "core/master/InstantSupportData.h"
#include "core/text/TextConversion.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "gui/contacts/chat/BuddyChatWindowOSX.h"
#include "gui/contacts/chat/CBuddyChatProcessor.h"
#include "gui/contacts/chat/ChatEvents.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/contacts/windows/BuddyChatView.h"
#include "gui/edition/CustomModuleProperties.h"
#include "gui/edition/instantsupport/InstantSupportInformation.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "gui/widgets/shared/ChatViewController.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "settings/classes/UserSettingsResolver.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/edition/customization/ConfigurationTestFiles.h"
#include "tests/gui/support/FakeContactListServer.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/TempDir.h"

namespace
{

namespace fs = std::filesystem;
using Controller = MainWindowPHController;
using ContentView = MainWindowPHController::ContentView;

// Used both to create the suite's keys and to build each account in SignIn. The two must agree,
// because SignIn installs the key that was wrapped with this password.
const std::wstring kSupportAccountPassword = L"supporters' account";

// The partner account's token sign-in: records its call and finishes when
// the test says so.
class FakeTokenSignIn : public Controller::TokenSignIn
{
public:
    // Owned jointly by the fixture and the sign-in, so a test can still read the counts after the
    // controller has dropped its sign-in.
    struct Record
    {
        int logins = 0;
        int shutdowns = 0;
        std::uint32_t accountId = 0;
        std::wstring token;
        std::uint32_t tokenId = 0;
        std::function<void(bool)> finish;
        bool finished = false;
    };
    explicit FakeTokenSignIn(std::shared_ptr<Record> record) : m_record(std::move(record)) {}

    void LoginAccountWithId(std::uint32_t accountId, const std::wstring& token,
                            std::uint32_t tokenId, std::function<void(bool)> finished) override
    {
        ++m_record->logins;
        m_record->accountId = accountId;
        m_record->token = token;
        m_record->tokenId = tokenId;
        // The record stores this function, so capturing the record strongly would make a cycle
        // that is never freed. The finished flag is set before the controller's callback runs, and
        // for a failure too, so LoginDidFinish already answers true inside that callback.
        m_record->finish = [record = std::weak_ptr<Record>(m_record), finished](bool success)
        {
            if (const auto held = record.lock())
            {
                held->finished = true;
            }
            finished(success);
        };
    }
    bool LoginDidFinish() const override { return m_record->finished; }
    void Shutdown() override { ++m_record->shutdowns; }

private:
    std::shared_ptr<Record> m_record;
};

// Notes the pane's calls without running a chat: the window numbers of the starts, in order, and
// how often closing was asked for.
class FakeChat : public Controller::ChatProcessor
{
public:
    void StartCustomModuleChatWithWindowNumber(int windowNumber) override
    {
        started.push_back(windowNumber);
    }
    void CloseAllChats(bool) override { ++closed; }
    std::vector<int> started;
    int closed = 0;
};

// The pane's calls reach the process's chat processor, as in the program.
class ProcessChat : public Controller::ChatProcessor
{
public:
    void StartCustomModuleChatWithWindowNumber(int windowNumber) override
    {
        klgui::BuddyChatProcessorInterface::StartCustomModuleChatWithWindowNumber(windowNumber);
    }
    void CloseAllChats(bool keepComputerChats) override
    {
        klgui::BuddyChatProcessorInterface::CloseAllChats(keepComputerChats);
    }
};

// A module bundle with a delivered configuration, the user defaults over
// fresh user settings, the contact-list server and the controller's hooks
// recording what reaches them (work posted to the main thread runs inline).
class MainWindowPHControllerTest : public ::testing::Test
{
protected:
    // Runs once before the first fixture is built. That order is required, because the member
    // m_client calls SignIn, which reads s_keys, during construction.
    static void SetUpTestSuite()
    {
        s_keys = klencrypt::BuddyDataEncryption::CreateAccountKeys(kSupportAccountPassword, 0);
    }
    // Gives a separate object on each call, over the same wrapped account key. A group key made
    // through one of them therefore belongs to the account that m_client uses.
    static std::shared_ptr<klencrypt::BuddyDataEncryption> SignIn()
    {
        auto account = std::make_shared<klencrypt::BuddyDataEncryption>(kSupportAccountPassword);
        account->SetEncryptedAccountKey(s_keys->keyWrappedByPassword);
        return account;
    }

    MainWindowPHControllerTest()
    {
        ::KLUserDefaults::SetUserSettingsResolverFactory(
            [] { return std::make_shared<klshared::KLUserDefaultsUserSettingsResolver>(); });
        ::KLUserDefaults::ResetKLUserDefaults();
        fs::create_directories(m_bundle + "/Contents/Library");
        // A local copy, so that the source below captures the string itself and does not depend on
        // the fixture.
        const std::string bundle = m_bundle;
        CustomModuleProperties::SetBundlePathSource([bundle] { return bundle; });
        // Reports no mounted images, so the result does not depend on the machine that runs the
        // tests.
        CustomModuleProperties::SetMountedImagesSource([] { return std::nullopt; });
        // Drops an instance left by earlier code, so the next SharedProperties call works with the
        // two sources set above.
        CustomModuleProperties::ResetSharedInstance();
        m_server.Root().SetEncryption(m_client);
    }
    ~MainWindowPHControllerTest() override
    {
        // The controller goes first, while the configuration and the user defaults it works with
        // are still in place. Only then are the sources and the resolver taken back.
        m_controller.reset();
        CustomModuleProperties::ResetSharedInstance();
        CustomModuleProperties::SetBundlePathSource(nullptr);
        CustomModuleProperties::SetMountedImagesSource(nullptr);
        ::KLUserDefaults::ResetKLUserDefaults();
        ::KLUserDefaults::SetUserSettingsResolverFactory(nullptr);
    }

    // The configuration (with the session code file when `code` is set).
    void Deliver(const std::string& partnerlist, const std::string& code = "")
    {
        // The file is empty; its name carries the same id, Acme, as the JSON below.
        kltest::WriteWholeFile(Library("idcAcme"), "");
        kltest::WriteWholeFile(Library("Kolmarinth.json"),
                               R"({"module": "Pockethelp", "id": "Acme", "revision": 1,
                                   "appearance": {"title": "Acme Help"},
                                   "partnerlist": )" +
                                   partnerlist + "}");
        // The session code is likewise carried by a file name alone. For 12345678 the file is
        // ids12345678, and the window uses the code as s12-345-678.
        if (!code.empty())
        {
            kltest::WriteWholeFile(Library("ids" + code), "");
        }
        // Creates the shared instance now, while the files are in place, so that the partner
        // account is configured before Make builds the controller.
        CustomModuleProperties::SharedProperties();
    }
    std::string Library(const std::string& name) const
    {
        return m_bundle + "/Contents/Library/" + name;
    }

    // Builds a controller with recording hooks, replaces the one made before and wakes it. The
    // choice of the error box and the chat object are fixed here, so m_realErrorBox and m_chat
    // must be set before the call. m_startSucceeds and m_startError are read when a session starts
    // and may still change afterwards.
    Controller& Make()
    {
        Controller::Hooks hooks;
        hooks.post = [](std::function<void()> work) { work(); };
        // All sign-ins write to the one record, so a second attempt raises the same counter and
        // replaces the finish function of the first.
        hooks.makeTokenSignIn = [this] { return std::make_unique<FakeTokenSignIn>(m_signIn); };
        hooks.chat = m_chat;
        hooks.startTemporaryContact = [this] { ++m_temporaryContacts; };
        hooks.defaultMeetingName = [] { return std::wstring(L"Local user"); };
        hooks.startSession = [this](const std::wstring& code, bool waitingRoom,
                                    std::optional<klgui::InterfaceError>* error)
        {
            // The attempt is recorded even when it is going to fail. The error is filled in only
            // on failure, and only if the caller passed a place for it.
            m_started.emplace_back(code, waitingRoom);
            if (!m_startSucceeds && error)
            {
                *error = m_startError;
            }
            return m_startSucceeds;
        };
        // If the hook stays empty, the controller shows its own modal box, which blocks and so
        // needs a running main loop.
        if (!m_realErrorBox)
        {
            hooks.showErrorModally = [this](const klgui::InterfaceError& error)
            { m_shownErrors.push_back(error.code); };
        }
        hooks.terminate = [this] { ++m_terminations; };
        // The two ways of ending are counted apart: the constructor's callback, reached by closing
        // the window, in m_shutdowns, and the terminate hook, reached when a session cannot start,
        // in m_terminations.
        m_controller = std::make_unique<Controller>([this] { ++m_shutdowns; }, hooks);
        m_controller->AwakeFromNib();
        return *m_controller;
    }

    static std::shared_ptr<::KLUserDefaults> Defaults()
    {
        return ::KLUserDefaults::GetKLUserDefaults();
    }
    // The customer names of the modify requests sent so far.
    std::vector<std::wstring> SentNames() const
    {
        std::vector<std::wstring> names;
        for (const auto& request : m_server.Requests())
        {
            // Parameter 204 holds the customer name. A first value of 0 means that the request has
            // no such parameter, so requests about other things are skipped.
            const auto name = request.GetParamString(204);
            if (name.first != 0)
            {
                names.push_back(name.second);
            }
        }
        return names;
    }

    static std::optional<klencrypt::BuddyDataEncryption::AccountKeys> s_keys;
    kltest::GuiSettingsFixture m_settings;
    kltest::FakeContactListServer m_server;
    std::shared_ptr<klencrypt::BuddyDataEncryption> m_client = SignIn();
    kltest::TempDir m_root;
    // Initialised from m_root, so it has to stay declared after it.
    const std::string m_bundle = m_root.File("Support.app");
    std::shared_ptr<FakeTokenSignIn::Record> m_signIn = std::make_shared<FakeTokenSignIn::Record>();
    std::shared_ptr<FakeChat> m_chat = std::make_shared<FakeChat>();
    int m_temporaryContacts = 0;
    std::vector<std::pair<std::wstring, bool>> m_started;
    bool m_startSucceeds = true;
    klgui::InterfaceError m_startError{"domain", 2, L"not started", L"try again"};
    // The controller's own modal box instead of the recording hook.
    bool m_realErrorBox = false;
    std::vector<int> m_shownErrors;
    int m_terminations = 0;
    int m_shutdowns = 0;
    std::unique_ptr<Controller> m_controller;
};

std::optional<klencrypt::BuddyDataEncryption::AccountKeys> MainWindowPHControllerTest::s_keys;

// A service queue together with the sign-in data. The token "tok", token id 9 and account 77 are
// the values that the sign-in must be called with.
const char* const kServiceQueue =
    R"({"group": "Desk", "groupisservicequeue": true, "token": "tok", "tokenid": 9,
        "account": 77})";

TEST_F(MainWindowPHControllerTest, TheConfigurationChoosesTheContentView)
{
    struct Case
    {
        const char* name;
        const char* partnerlist;  // null: no configuration
        const char* code;
        ContentView view;
    };
    // The view grows with the configuration: an empty partner list still shows the explanation
    // alone, a code file adds the session code, a service queue adds the name, and
    // enableproblemdesc adds the description.
    const Case cases[] = {
        {"plain module", nullptr, "", ContentView::Explanation},
        {"configuration without instant support", "{}", "", ContentView::Explanation},
        {"predefined code without queue", "{}", "12345678", ContentView::InstantSupport},
        {"service queue", R"({"group": "Desk", "groupisservicequeue": true})", "",
         ContentView::InstantSupportWithName},
        {"service queue with description",
         R"({"group": "Desk", "groupisservicequeue": true, "enableproblemdesc": true})", "",
         ContentView::InstantSupportWithNameAndDescription},
    };
    for (const Case& c : cases)
    {
        // Every row starts with an empty Library folder and no shared instance. Otherwise the code
        // file of one row would still count in the next, and the service queue rows would not be
        // tested without a code.
        fs::remove_all(m_bundle + "/Contents/Library");
        fs::create_directories(m_bundle + "/Contents/Library");
        CustomModuleProperties::ResetSharedInstance();
        if (c.partnerlist)
        {
            Deliver(c.partnerlist, c.code);
        }
        EXPECT_EQ(Make().GetContentView(), c.view) << c.name;
        m_controller.reset();
    }
    // Nothing of the instant-support flows ran without an account.
    EXPECT_EQ(m_signIn->logins, 0);
    EXPECT_EQ(m_temporaryContacts, 0);
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(MainWindowPHControllerTest, TheWindowPrintsItsViewsFieldsAndTheModulesHeader)
{
    struct Case
    {
        const char* name;
        const char* partnerlist;  // null: no configuration
        const char* code;
        std::vector<std::string> fields;
        // Checked as well as the expected fields, so a view that shows too much fails too.
        std::vector<std::string> absent;
        // The header colours and the button picture change together. A configuration with an empty
        // partner list is already enough to switch both, as the second row shows.
        const char* header;
        const char* preferencesButton;
    };
    const Case cases[] = {
        {"plain module",
         nullptr,
         "",
         {"Title", "Explanation"},
         {"Session code", "Name", "Problem description"},
         "fill KLModuleHeaderBoxBackgoundColor, border KLModuleHeaderBoxBorderColor",
         "module_preferences"},
        {"predefined code without queue",
         "{}",
         "12345678",
         {"Title", "Explanation", "Session code"},
         {"Name", "Problem description"},
         "fill KLModuleCustomHeaderBoxBackgoundColor, border KLModuleCustomHeaderBoxBorderColor",
         "module_preferences_custom"},
        {"service queue with description",
         R"({"group": "Desk", "groupisservicequeue": true, "enableproblemdesc": true})",
         "",
         {"Title", "Explanation", "Session code", "Name", "Problem description"},
         {},
         "fill KLModuleCustomHeaderBoxBackgoundColor, border KLModuleCustomHeaderBoxBorderColor",
         "module_preferences_custom"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_bundle + "/Contents/Library");
        fs::create_directories(m_bundle + "/Contents/Library");
        CustomModuleProperties::ResetSharedInstance();
        if (c.partnerlist)
        {
            Deliver(c.partnerlist, c.code);
        }
        const auto& window = Make().GetWindow();
        for (const auto& field : c.fields)
        {
            EXPECT_TRUE(window->GetLabel(field).has_value()) << field;
        }
        for (const auto& field : c.absent)
        {
            EXPECT_FALSE(window->GetLabel(field).has_value()) << field;
        }
        EXPECT_EQ(window->GetLabel("Header box"), std::optional<std::string>(c.header));
        EXPECT_EQ(window->GetLabel("Preferences button"),
                  std::optional<std::string>(c.preferencesButton));
        m_controller.reset();
    }
}

// The labels of the window's printed block, in their order.
std::vector<std::string> PrintedLabels(const std::shared_ptr<klplatform::HeadlessWindow>& window)
{
    // Print writes to standard output, so the text has to be captured around the call.
    testing::internal::CaptureStdout();
    window->Print();
    const std::string printed = testing::internal::GetCapturedStdout();
    std::vector<std::string> labels;
    std::size_t at = 0;
    while ((at = printed.find("\n  ", at)) != std::string::npos)
    {
        at += 3;
        labels.push_back(printed.substr(at, printed.find(':', at) - at));
    }
    return labels;
}

// Searches depth first, starting with the node itself, and returns the first one of that name or
// null. The pointer leads into the tree that was passed in, so that tree must stay alive while the
// result is used.
const klplatform::ViewDescription* FindView(const klplatform::ViewDescription& node,
                                            const std::string& name)
{
    if (node.name == name)
    {
        return &node;
    }
    for (const auto& child : node.children)
    {
        if (const auto* found = FindView(child, name))
        {
            return found;
        }
    }
    return nullptr;
}

TEST_F(MainWindowPHControllerTest, TheWindowDrawsEachValueAsItsKindAndPrintsThemInTheirOrder)
{
    // The configuration with the most fields, so that the printed order includes the name and the
    // problem description.
    Deliver(R"({"group": "Desk", "groupisservicequeue": true, "enableproblemdesc": true})");
    const auto& window = Make().GetWindow();
    EXPECT_EQ(
        PrintedLabels(window),
        (std::vector<std::string>{
            "ID", "Password", "Status", "Status image", "Indicator", "PartnerID", "PartnerPassword",
            "Button Meeting", "Title", "Explanation", "Session code", "Name", "Problem description",
            "Header box", "Preferences button", "Buttons", "Menu Account", "Menu Windows"}));

    using klplatform::ViewKind;
    // Kept in a local, because the pointers returned by FindView refer into it.
    const auto tree = window->GetContentView()->DescribeTree();
    const struct
    {
        const char* name;
        ViewKind kind;
    } kinds[] = {
        {"ID", ViewKind::Text},
        {"Status image", ViewKind::Image},
        {"Indicator", ViewKind::ColourBox},
        {"PartnerID", ViewKind::TextField},
        {"PartnerPassword", ViewKind::SecureField},
        {"Name", ViewKind::TextField},
        {"Header box", ViewKind::ColourBox},
        {"Preferences button", ViewKind::ImageButton},
    };
    for (const auto& k : kinds)
    {
        SCOPED_TRACE(k.name);
        const auto* view = FindView(tree, k.name);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->kind, k.kind);
    }
    // The lookups from here on are dereferenced without a check; the loop above has already
    // asserted that both names exist.
    EXPECT_EQ(FindView(tree, "ID")->style, klplatform::TextStyle::LargeID);
    EXPECT_FALSE(FindView(tree, "ID")->textColour.empty());
    EXPECT_EQ(FindView(tree, "Preferences button")->toolTip, "Options");
    EXPECT_EQ(FindView(tree, "Preferences button")->picture.mouseOver,
              "module_preferences_custom_mouseover");

    // The window fits a small screen, and its parts lie inside it without
    // overlapping: only the preferences button sits on the module's box.
    const auto frame = window->GetFrame();
    EXPECT_LE(frame.width, 1024);
    EXPECT_LE(frame.height, 768);
    std::vector<klplatform::WindowFrame> parts;
    for (const auto& part : tree.children)
    {
        ASSERT_TRUE(part.frame.has_value());
        const auto& f = *part.frame;
        EXPECT_GE(f.x, 0);
        EXPECT_GE(f.y, 0);
        EXPECT_LE(f.x + f.width, frame.width);
        EXPECT_LE(f.y + f.height, frame.height);
        // The preferences button and hidden parts are exempt from the overlap check only; the
        // checks above still require them to lie inside the window.
        if (part.name != "Preferences button" && !part.hidden)
        {
            for (const auto& other : parts)
            {
                // Two parts are apart if one ends where the other begins or earlier: with y ranges
                // 0 to 20 and 20 to 50, 20 >= 20 holds and they pass. Only the vertical ranges are
                // compared, so visible parts placed side by side would count as overlapping.
                EXPECT_TRUE(f.y >= other.y + other.height || other.y >= f.y + f.height)
                    << part.name << " overlaps another part";
            }
            parts.push_back(f);
        }
    }
}

TEST_F(MainWindowPHControllerTest, APrescribedPasswordOfACustomisedModuleRemovesThePasswordMenu)
{
    struct Case
    {
        const char* name;
        bool customised;
        const wchar_t* password;
        bool menu;
    };
    const Case cases[] = {
        {"plain module with a password", false, L"secret", true},
        {"customised module without password", true, L"", true},
        {"customised module with a password", true, L"secret", false},
    };
    for (const Case& c : cases)
    {
        fs::remove_all(m_bundle + "/Contents/Library");
        fs::create_directories(m_bundle + "/Contents/Library");
        CustomModuleProperties::ResetSharedInstance();
        if (c.customised)
        {
            Deliver("{}");
        }
        // Set after the configuration has been delivered and before Make, so the controller meets
        // both when it is created. The menu goes only if the module is customised and the password
        // is not empty.
        CustomModuleProperties::SharedProperties()->SetPassword(c.password);
        EXPECT_EQ(Make().MenuForControl(Controller::kPasswordFieldTag).has_value(), c.menu)
            << c.name;
        m_controller.reset();
    }
}

TEST_F(MainWindowPHControllerTest, TheTokenSignInThenADynamicSessionStartedAtOnce)
{
    // The queue named in kServiceQueue must exist on the server, with a key made for its id 5,
    // before the sign-in finishes and the session is requested.
    m_server.AddGroup(L"Desk", 5, SignIn()->CreateGroupKey(5));
    Deliver(kServiceQueue);
    Make();
    // The account was configured before: the sign-in started at creation.
    ASSERT_EQ(m_signIn->logins, 1);
    EXPECT_EQ(m_signIn->accountId, 77u);
    EXPECT_EQ(m_signIn->token, L"tok");
    EXPECT_EQ(m_signIn->tokenId, 9u);
    EXPECT_TRUE(m_server.Requests().empty()) << "nothing before the sign-in finished";

    // Entered before there is a session to attach it to. The name is kept and goes out once the
    // session exists, so SentNames holds it exactly once.
    m_controller->SetInstantSupportName(L"Ann");
    m_signIn->finish(true);
    // The fake server answers only when pumped; before this the controller has no session id.
    m_server.Pump();
    // The number obtained from the server is stored as it is and shown in groups: 12345678 becomes
    // s12-345-678. A dynamic session starts without the waiting room, hence the false below.
    EXPECT_EQ(Defaults()->IntegerForKey(L"CPH_LastInstantSupportSessionId"), 12345678);
    EXPECT_EQ(CustomModuleProperties::SharedProperties()->InstantSupportId(), L"s12-345-678");
    ASSERT_EQ(m_started.size(), 1u);
    EXPECT_EQ(m_started[0], std::make_pair(std::wstring(L"s12-345-678"), false));
    EXPECT_EQ(SentNames(), std::vector<std::wstring>{L"Ann"});
    EXPECT_TRUE(m_shownErrors.empty());
}

TEST_F(MainWindowPHControllerTest, ADynamicSessionThatCannotStartIsShownAndEndsTheProgram)
{
    m_server.AddGroup(L"Desk", 5, SignIn()->CreateGroupKey(5));
    Deliver(kServiceQueue);
    m_startSucceeds = false;
    Make();
    m_signIn->finish(true);
    m_server.Pump();
    // 2 is the code in m_startError, so the error of the failed start arrives at the box
    // unchanged.
    EXPECT_EQ(m_shownErrors, std::vector<int>{2});
    EXPECT_EQ(m_terminations, 1);
}

// The failure is a modal box, with the error's texts or, where it has none,
// the failed request's; the program ends only once the box is answered.
TEST_F(MainWindowPHControllerTest, TheFailedStartIsAModalBoxAnsweredBeforeTheEnd)
{
    struct Case
    {
        const char* name;
        klgui::InterfaceError error;
        std::string title;
        std::string message;
    };
    const Case cases[] = {
        {"the error's texts",
         {"domain", 2, L"Acme Help", L"No supporter is free."},
         "Acme Help",
         "No supporter is free."},
        {"no texts",
         {"domain", 2, L"", L""},
         klhelper::WStringToUtf8(TranslateStringID(L"IDS_INSTANTSUPPORT_CAPTION")),
         klhelper::WStringToUtf8(
             TranslateStringID(L"IDS_CPH_REQUEST_INSTANTSUPPORT_SESSION_FAILED"))},
    };
    m_server.AddGroup(L"Desk", 5, SignIn()->CreateGroupKey(5));
    m_startSucceeds = false;
    // Has to be set before Make, which installs the recording hook otherwise.
    m_realErrorBox = true;
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    klgui::MessageBoxEnvironment::Set(
        {main.loop.get(), std::make_shared<kltest::ManualTimerSource>()});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case obtains a new dynamic session.
        CustomModuleProperties::ResetSharedInstance();
        Deliver(kServiceQueue);
        m_startError = c.error;
        m_terminations = 0;
        Make();
        std::string shownMessage;
        // Stays at -1 if the box is never found. The expected course is 0 while the box is shown
        // and 1 after it has been answered, which proves that the program end waits for the
        // answer.
        int terminationsWhileShown = -1;
        main.RunWith(
            [&]
            {
                // Must be posted before the sign-in finishes: the pump below blocks in the modal
                // box, and this work then runs inside that modal run.
                main.loop->Post(
                    [&]
                    {
                        // The box: a shown window of the title with a message.
                        for (const auto& window : klplatform::HeadlessWindow::All())
                        {
                            // The controller's own window may bear the same title, so the box is
                            // recognised by its Message label as well.
                            const auto message = window->GetLabel("Message");
                            if (window->IsVisible() && window->GetTitle() == c.title && message)
                            {
                                shownMessage = *message;
                                terminationsWhileShown = m_terminations;
                                // Answers the box, which ends the modal run and lets the blocked
                                // call below return.
                                window->Press("OK");
                            }
                        }
                    });
                m_signIn->finish(true);
                m_server.Pump();
                main.loop->Stop(0);
            });
        EXPECT_EQ(shownMessage, c.message);
        EXPECT_EQ(terminationsWhileShown, 0);
        EXPECT_EQ(m_terminations, 1);
        m_controller.reset();
    }
    klgui::MessageBoxEnvironment::Set({});
    SetMainThreadCall(nullptr);
}

TEST_F(MainWindowPHControllerTest, AFailedSignInIsDroppedAndALaterAccountSignsInAgain)
{
    Deliver(kServiceQueue);
    Make();
    m_signIn->finish(false);
    // The failed sign-in is shut down and dropped, and no request goes out. That leaves room for a
    // new sign-in, which the next step starts.
    EXPECT_EQ(m_controller->GetLogin(), nullptr);
    EXPECT_EQ(m_signIn->shutdowns, 1);
    EXPECT_TRUE(m_server.Requests().empty());

    // The controller watches this key, so writing another account is all it takes to sign in
    // again, now with 78 instead of 77.
    Defaults()->SetUnsignedInteger(78, L"CM_PartnerAccountID");
    EXPECT_EQ(m_signIn->logins, 2);
    EXPECT_EQ(m_signIn->accountId, 78u);
}

TEST_F(MainWindowPHControllerTest, WithoutAQueueTheTemporaryContactSignsIn)
{
    Deliver(R"({"account": 77})", "12345678");
    Make();
    // Just one of the two sign-in ways is taken: with a code but no service queue the temporary
    // contact is started and the token sign-in is left alone.
    EXPECT_EQ(m_temporaryContacts, 1);
    EXPECT_EQ(m_signIn->logins, 0);
}

TEST_F(MainWindowPHControllerTest, APredefinedSessionStartsOnceWhenOnlineWithoutSendingTheName)
{
    Deliver(R"({"account": 77})", "12345678");
    Make();
    EXPECT_TRUE(m_controller->ShouldConnectAutomatically());
    // Goes online and offline twice. The second round must not start the session again, so
    // m_started ends with a single entry.
    for (int round = 0; round < 2; ++round)
    {
        Defaults()->SetBool(true, L"Is_Logged_In");
        Defaults()->SetBool(false, L"Is_Logged_In");
    }
    ASSERT_EQ(m_started.size(), 1u);
    // Unlike a dynamic session, a predefined one is started with the waiting room flag set.
    EXPECT_EQ(m_started[0], std::make_pair(std::wstring(L"s12-345-678"), true));
    // The first start uses up the automatic connect, which is what keeps the second round from
    // starting anything.
    EXPECT_FALSE(m_controller->ShouldConnectAutomatically());
    // No account is signed in here: the name is not sent.
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(MainWindowPHControllerTest, APredefinedSessionIsQueriedAfterTheSignIn)
{
    Deliver(kServiceQueue, "12345678");
    // Makes the predefined code known to the server, under its plain number, so that the query has
    // something to find.
    m_server.sessions[12345678] = {1, 5, L""};
    Make();
    m_signIn->finish(true);
    m_server.Pump();
    ASSERT_FALSE(m_server.RequestTypes().empty());
    // With a code already given, the first thing sent after the sign-in is the query for that
    // session.
    EXPECT_EQ(m_server.RequestTypes().front(), 132);
    EXPECT_TRUE(m_started.empty()) << "started when the machine comes online";
}

TEST_F(MainWindowPHControllerTest, TheServersEchoOfASentNameChangesNothing)
{
    Deliver(kServiceQueue, "12345678");
    Make();
    m_signIn->finish(true);
    m_server.Pump();
    // The sign-in may have caused requests of its own, so only those added after this point are
    // counted.
    const std::size_t before = m_server.Requests().size();

    m_controller->SetInstantSupportName(L"Ann");
    m_server.Pump();
    // A sent name stays in this set until the server reports it back; that is how the controller
    // tells its own echo from a change made elsewhere.
    EXPECT_EQ(m_controller->LastSentInstantSupportNames(), std::set<std::wstring>{L"Ann"});
    EXPECT_EQ(m_server.Requests().size(), before + 1);

    struct Case
    {
        const wchar_t* name;
        const wchar_t* summary;
        std::size_t newRequests;
        const wchar_t* nameAfter;
        const wchar_t* descriptionAfter;
    };
    const Case cases[] = {
        // The echo leaves the set and sends nothing.
        {L"Ann", L"", 0, L"Ann", L""},
        // A name this window did not send replaces its name, sent back once.
        {L"Bob", L"Printer broken", 1, L"Bob", L"Printer broken"},
        // An empty summary keeps the description; the echo of Bob.
        {L"Bob", L"", 0, L"Bob", L"Printer broken"},
    };
    // The rows build on each other and must keep their order. Ann is still in the set from the
    // step above, and the third row is the echo of the Bob that the controller sent in the second.
    for (const Case& c : cases)
    {
        InstantSupportInformation information;
        information.SetEndCustomerName(c.name);
        information.SetSummary(c.summary);
        const std::size_t count = m_server.Requests().size();
        klgui::NotificationCenter::DefaultCenter().Post(
            Controller::kInstantSupportChangedNotification,
            {{Controller::kInstantSupportInformationKey, information}});
        m_server.Pump();
        EXPECT_EQ(m_server.Requests().size(), count + c.newRequests) << c.name;
        EXPECT_EQ(m_controller->InstantSupportName(), c.nameAfter);
        EXPECT_EQ(m_controller->InstantSupportDescription(), c.descriptionAfter);
    }
    // Each sent name has come back once, so nothing may be left. A name that stayed behind would
    // make a later, genuine change to it look like an echo.
    EXPECT_TRUE(m_controller->LastSentInstantSupportNames().empty());
}

TEST_F(MainWindowPHControllerTest, TheDescriptionIsSentOnlyByTheControlsOfItsView)
{
    Deliver(R"({"group": "Desk", "groupisservicequeue": true, "token": "tok", "tokenid": 9,
                "account": 77, "enableproblemdesc": true})",
            "12345678");
    Make();
    m_signIn->finish(true);
    m_server.Pump();
    // Setting the text sends nothing by itself; the description goes out with the Send button
    // further down.
    m_controller->SetInstantSupportDescription(L"Line one\nLine two");
    m_controller->SetInstantSupportName(L"Ann");
    m_server.Pump();
    ASSERT_EQ(m_server.Requests().back().GetParamString(204).second, L"Ann");
    // A first value of 0 means that the parameter is absent, which is different from being sent
    // empty.
    EXPECT_EQ(m_server.Requests().back().GetParamString(206).first, 0u)
        << "a name change sends no description";

    ASSERT_TRUE(m_controller->GetWindow()->Press("Send"));
    m_server.Pump();
    // Line feeds are converted for the request: the one \n between the two lines arrives as \r\n.
    EXPECT_EQ(m_server.Requests().back().GetParamString(206).second, L"Line one\r\nLine two");
}

TEST_F(MainWindowPHControllerTest, TheChatPaneOpensAndClosesOnItsNotifications)
{
    // Needed for the pane to open at all; without a partner account the enable notification has no
    // effect.
    Defaults()->SetUnsignedInteger(3000002, L"CM_PartnerAccountID");
    const auto& window = Make().GetWindow();
    const double closedHeight = window->GetFrame().height;
    EXPECT_FALSE(m_controller->IsChatPaneOpen());
    auto& center = klgui::NotificationCenter::DefaultCenter();
    center.Post(Controller::kEnableChatNotification);
    center.Post(Controller::kEnableChatNotification);
    EXPECT_TRUE(m_controller->IsChatPaneOpen());
    EXPECT_EQ(m_controller->ChatPaneHeight(), Controller::kChatViewHeight);
    EXPECT_EQ(window->GetLabel("Chat"), "open");
    // The window grew by the pane once, below what it showed.
    EXPECT_EQ(window->GetFrame().height, closedHeight + Controller::kChatViewHeight);
    // Opened twice, one chat.
    EXPECT_EQ(m_chat->started, std::vector<int>{m_controller->WindowNumber()});

    center.Post(Controller::kDisableChatNotification);
    center.Post(Controller::kDisableChatNotification);
    EXPECT_FALSE(m_controller->IsChatPaneOpen());
    EXPECT_EQ(m_controller->ChatPaneHeight(), Controller::kClosedChatPaneHeight);
    // Closing is passed on for every notification, so two of them give 2, whereas opening an open
    // pane starts no second chat.
    EXPECT_EQ(m_chat->closed, 2);
    EXPECT_FALSE(window->GetLabel("Chat").has_value());
    EXPECT_EQ(window->GetFrame().height, closedHeight);
}

// Without a partner account no chat could run in the pane: it stays closed,
// and no chat of this window attaches to it.
TEST_F(MainWindowPHControllerTest, WithoutAPartnerAccountTheChatPaneStaysClosed)
{
    const auto& window = Make().GetWindow();
    EXPECT_FALSE(klgui::FindBuddyChatView(m_controller->WindowNumber()));
    klgui::NotificationCenter::DefaultCenter().Post(Controller::kEnableChatNotification);
    EXPECT_FALSE(m_controller->IsChatPaneOpen());
    EXPECT_FALSE(window->GetLabel("Chat").has_value());
    EXPECT_TRUE(m_chat->started.empty());
    // A partner account configured later gives the window its chat view.
    Defaults()->SetUnsignedInteger(3000002, L"CM_PartnerAccountID");
    EXPECT_TRUE(klgui::FindBuddyChatView(m_controller->WindowNumber()));
    // Account 0 counts as none, so the window loses its chat view again and later chats cannot
    // attach to it.
    Defaults()->SetUnsignedInteger(0, L"CM_PartnerAccountID");
    EXPECT_FALSE(klgui::FindBuddyChatView(m_controller->WindowNumber()));
}

// The chat with the partner account runs in the pane: opening it starts the
// chat there, the partner's lines print in its history, and sending is on
// only while a chat is attached.
TEST_F(MainWindowPHControllerTest, TheChatWithThePartnerAccountRunsInThePane)
{
    constexpr std::uint32_t kPartner = 3000002;
    Defaults()->SetUnsignedInteger(kPartner, L"CM_PartnerAccountID");
    const auto processor = klgui::CBuddyChatProcessor::GetInstance();
    const auto root = std::make_shared<klgui::CBListRoot>();
    klbuddytypes::tAccountProperties own;
    own.accountID = 4001;
    own.displayName = L"Front desk";
    root->SetAccountProperties(own);
    klgui::ChatProcessorServices services;
    services.contactList = [root] { return root; };
    services.mainWindowExists = [] { return true; };
    // Evaluated only when the processor asks for the handle. The controller does not exist yet at
    // this point, but it is created before the first chat starts.
    services.mainWindowHandle = [this] { return std::int64_t{m_controller->WindowNumber()}; };
    processor->SetServices(std::move(services));
    // This test builds its controller by hand with ProcessChat, so the recording chat is not used.
    m_chat.reset();
    Controller::Hooks hooks;
    hooks.post = [](std::function<void()> work) { work(); };
    hooks.chat = std::make_shared<ProcessChat>();
    hooks.startTemporaryContact = [] {};
    m_controller = std::make_unique<Controller>([] {}, hooks);
    m_controller->AwakeFromNib();
    const auto& chatView = m_controller->GetChatViewController();
    EXPECT_FALSE(chatView->IsSendEnabled()) << "no chat attached yet";

    klgui::NotificationCenter::DefaultCenter().Post(Controller::kEnableChatNotification);
    EXPECT_TRUE(m_controller->IsChatPaneOpen());
    ASSERT_EQ(processor->GetChatWindows().size(), 1u);
    // The concrete window class is needed to ask for the view. The comparison below then shows
    // that the chat took the pane's registered view.
    const auto chat =
        std::dynamic_pointer_cast<klgui::BuddyChatWindowOSX>(processor->GetChatWindows()[0]);
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->GetView(), klgui::FindBuddyChatView(m_controller->WindowNumber()));
    EXPECT_TRUE(chatView->IsSendEnabled());

    const klguibackend::ChatLogic::ChatManagerTypes::ChatRecipient partner(
        kPartner, 0, 0, L"Supporter", L"", klhelper::SupportSessionIdentifier());
    // Carries the id of the chat that is already open, so the processor adds the line there
    // instead of opening another chat.
    const klguibackend::ChatLogic::ChatManagerTypes::sChatMessageParam line{
        partner, L"20240131T101502", L"How can I help?", chat->GetChatID(), false};
    klgui::CBuddyChatProcessor::ChatCommandReceived(
        processor, klguibackend::ChatLogic::ChatEventType::MessageReceived, &line);
    EXPECT_NE(chatView->GetHistoryText().find("How can I help?"), std::string::npos)
        << chatView->GetHistoryText();
    EXPECT_EQ(processor->GetChatWindows().size(), 1u) << "no window of its own";

    klgui::NotificationCenter::DefaultCenter().Post(Controller::kDisableChatNotification);
    EXPECT_FALSE(m_controller->IsChatPaneOpen());
    EXPECT_TRUE(processor->GetChatWindows().empty());
    // The controller goes while the processor that its chat calls lead to still exists. Release
    // then drops the processor together with the services, one of which captures this test.
    m_controller.reset();
    klgui::CBuddyChatProcessor::Release();
}

TEST_F(MainWindowPHControllerTest, ClosingTheWindowEndsTheProgram)
{
    Make().GetWindow()->PerformClose();
    // Closing the window uses the callback given to the constructor, not the terminate hook.
    EXPECT_EQ(m_shutdowns, 1);
}

TEST_F(MainWindowPHControllerTest, NothingReachesAControllerThatIsGone)
{
    Deliver(kServiceQueue);
    Make();
    // Copied while the controller is alive, to play a sign-in that finishes only after the
    // controller is gone.
    const auto finish = m_signIn->finish;
    m_controller.reset();
    // Destroying the controller shuts down the sign-in that is still running.
    EXPECT_EQ(m_signIn->shutdowns, 1);
    // With a living controller this would lead to requests for a session. The late result, the
    // chat notification and the change of the default must all find nobody to act on them.
    finish(true);
    klgui::NotificationCenter::DefaultCenter().Post(Controller::kEnableChatNotification);
    Defaults()->SetBool(true, L"Is_Logged_In");
    m_server.Pump();
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_TRUE(m_chat->started.empty());
}

}  // namespace
