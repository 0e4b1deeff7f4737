/*
 * Tests the contacts window from the contact list down to its printed rows, drawn cells and sent
 * requests. In the main fixture a model server holds the list, Download rebuilds the client's tree
 * from it and raises the change signal, and the window turns the tree into rows. Requests go the
 * other way: a command line presses a button, Pump lets the server handle what was sent, and a
 * further Download shows the result. A second fixture puts a picture cache behind the rows instead
 * of a server.
 */
#include "gui/contacts/BuddyEventPayload.h"
#include "gui/contacts/windows/ContactsWindowController.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/io/IDispatcher.h"
#include "core/text/TextConversion.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "gui/contacts/pictures/AccountPictureInterface.h"
#include "gui/contacts/receive/BuddyListDataReader.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/BListContact.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowStack.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/contacts/pictures/PictureCacheFixture.h"
#include "tests/gui/support/FakeContactListServer.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/gui/FakeAccount.h"

namespace klgui
{
namespace contactswindowtest
{
namespace
{

namespace Account = klguibackend::Account;
using Entry = kltest::ContactListServiceModel::Entry;

constexpr std::uint32_t kAccountId = 31;
// kCarl and kDora are account IDs, kBobsDesk and kCarlsLaptop are machine IDs. A computer entry is
// looked up by its machine, a contact by the machines its account is on.
constexpr std::uint32_t kCarl = 5001;
constexpr std::uint32_t kDora = 5002;
constexpr std::uint32_t kBobsDesk = 1000002;
constexpr std::uint32_t kCarlsLaptop = 1000007;

// Puts the records of a downloaded list into the tree, with the fields
// the download sets on a new entry (a contact's login, a computer's state).
class TreeFiller : public BuddyListDataVisitor
{
public:
    // Keeps a reference, so the filler must not outlive the tree; Download uses it as a local for
    // one read.
    explicit TreeFiller(CBListRoot& root) : m_root(root) {}
    void OnGroup(const klbuddytypes::GroupRecord& group) override { m_root.AddGroup(group); }
    void OnEntry(const klbuddytypes::EntryRecord& entry) override
    {
        // The fatal assertion leaves just this function: the test is marked as failed, but the
        // reader goes on with its next record.
        ASSERT_TRUE(m_root.AddBuddy(entry));
        // An entry is a contact or a computer, and the lookup of the other kind gives null. Asking
        // for both spares the filler from deciding the kind itself.
        if (const auto contact = m_root.GetContact(entry.entryID))
        {
            contact->SetLogin(entry.login);
        }
        if (const auto computer = m_root.GetComputer(entry.entryID))
        {
            computer->SetState(entry.state);
        }
    }
    void OnMachine(const klbuddytypes::MachineRecord& machine) override
    {
        m_root.AddMachine(machine);
    }

private:
    CBListRoot& m_root;
};

// Runs what is posted when the test says so.
class QueuedDispatcher : public klclientbase::IDispatcher
{
public:
    // Nothing runs at the time of the post, so a test can count the waiting functions and see the
    // window before they run.
    void Post(const std::function<void()>& function) override { queue.push_back(function); }
    void RunAll()
    {
        // The queue is taken out before anything runs. A function that posts again then adds to
        // the empty queue, not to the vector being walked, and waits for the next RunAll.
        auto now = std::move(queue);
        queue.clear();
        for (const auto& function : now)
        {
            function();
        }
    }
    std::vector<std::function<void()>> queue;
};

// The window over a signed-in fake account and the in-process contact-list
// server; the tree is filled from the server's own list, as the download
// fills it.
class ContactsWindowTest : public ::testing::Test
{
protected:
    ContactsWindowTest()
    {
        m_settings.Set(L"ClientIdOfSession", klhelper::PropertyValue(std::int32_t{1000001}));
        klbuddytypes::tAccountProperties properties;
        properties.accountID = kAccountId;
        properties.sessionID = 32;
        properties.loginProof = klhelper::ByteArrayTuple::Copy("blob", 4);
        server.Root().SetAccountProperties(properties);
        // Two questions decide who is online: whether a machine is, and which machines an account
        // is signed in on. Bob's desk answers yes to the first; Carl has one machine in the
        // second, and an empty list, as for Dora, means offline.
        server.model.SetPresence([](std::uint32_t machine) { return machine == kBobsDesk; },
                                 [](std::uint32_t accountId)
                                 {
                                     return accountId == kCarl
                                                ? std::vector<std::uint32_t>{kCarlsLaptop}
                                                : std::vector<std::uint32_t>{};
                                 });
        account->SetLoginState(Account::LoggedIn, static_cast<std::int32_t>(kAccountId),
                               L"anna@loopback.test");
        // The server's new entries after those of the small list.
        server.model.nextEntryId = 9101;
    }

    // Friends: Bob's desk (online), a computer without alias (offline);
    // Work: Carl on his laptop, Dora nowhere.
    void AddSmallList()
    {
        // Fills the server's model only; the window sees nothing of it before Download. The rows
        // then come as 1 Friends, 2 Bob's desk, 3 computer 1000003, 4 Work, 5 Carl, 6 Dora.
        // Command lines use these numbers, while Rows() counts from 0, so "select Contacts
        // Contacts 5" is checked at Rows()[4].
        server.AddGroup(L"Friends", 40);
        server.AddGroup(L"Work", 41);
        auto& entries = server.model.ListOf(0).entries;
        entries[9001] = Computer(9001, 40, kBobsDesk, L"Bob's desk");
        entries[9002] = Computer(9002, 40, 1000003, L"");
        entries[9003] = Contact(9003, 41, kCarl, L"carl@loopback.test", L"Carl");
        entries[9004] = Contact(9004, 41, kDora, L"dora@loopback.test", L"");
    }
    // Sets a machine ID and leaves the account ID at its default; Contact below does the reverse.
    // This is what makes an entry one kind or the other.
    static Entry Computer(std::uint32_t id, std::uint32_t group, std::uint32_t machine,
                          std::wstring alias)
    {
        Entry entry;
        entry.entryId = id;
        entry.groupId = group;
        entry.machineID = machine;
        entry.alias = std::move(alias);
        return entry;
    }
    static Entry Contact(std::uint32_t id, std::uint32_t group, std::uint32_t accountId,
                         std::wstring name, std::wstring alias)
    {
        Entry entry;
        entry.entryId = id;
        entry.groupId = group;
        entry.accountID = accountId;
        entry.accountName = std::move(name);
        entry.alias = std::move(alias);
        return entry;
    }

    // The tree anew from the server's list, then the signal that the list
    // changed.
    void Download()
    {
        // Emptied first, so entries the server no longer has disappear instead of staying beside
        // the new ones.
        server.Root().Clear();
        const std::string data = server.model.ListData(0);
        TreeFiller filler(server.Root());
        BuddyListDataReader::Read(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                                  true, filler);
        // Raised last, when the tree is complete: a window without a dispatcher takes its rows
        // from the tree at this signal.
        CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_BLOCK_REFRESH);
    }

    // Without a dispatcher the rows are up to date as soon as a signal was raised. With one, they
    // wait for the posted function to run.
    void Open(std::shared_ptr<klclientbase::IDispatcher> dispatcher = nullptr)
    {
        m_dispatcher = std::move(dispatcher);
        ContactsWindowServices services;
        services.account = account;
        services.dispatcher = m_dispatcher;
        window = ContactsWindowController::Create(std::move(services));
        window->ShowWindow();
    }

    // A line of standard input; its refusal, empty when it acted.
    static std::string Line(const std::string& line)
    {
        const auto answer = klplatform::HandleWindowCommandLine(line);
        return answer.acted ? "" : answer.refusal;
    }
    // The printed rows.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        // Printed rows are numbered from 1 without gaps, so the first number that has no label
        // ends the list.
        for (int n = 1;; ++n)
        {
            const auto row = window->GetWindow()->GetLabel("Contacts " + std::to_string(n));
            if (!row)
            {
                return rows;
            }
            rows.push_back(*row);
        }
    }
    // The table as the desktop view gets it.
    klplatform::ViewDescription TableNode() const
    {
        // The state is kept in a local because the search holds pointers into its view tree. The
        // table found is returned as a copy, which stays usable after the state is gone, but does
        // not follow later changes of the window.
        const auto state = window->GetWindow()->GetState();
        std::vector<const klplatform::ViewDescription*> pending = {&state.content};
        while (!pending.empty())
        {
            const klplatform::ViewDescription* node = pending.back();
            pending.pop_back();
            if (node->kind == klplatform::ViewKind::Table && node->name == "Contacts")
            {
                return *node;
            }
            for (const auto& child : node->children)
            {
                pending.push_back(&child);
            }
        }
        // Marks the test as failed without stopping it, so a value still has to be returned; the
        // empty description has no rows.
        ADD_FAILURE() << "no table";
        return {};
    }
    std::string Reason(const std::string& title) const
    {
        return window->GetWindow()->GetButtonUnavailableReason(title);
    }
    std::string Field(const std::string& name) const
    {
        return window->GetWindow()->GetLabel(name).value_or("<none>");
    }
    // The sheet shown on the window; none when there is none.
    std::shared_ptr<klplatform::HeadlessWindow> SheetWindow() const
    {
        // A sheet is found through its parent's number, so a sheet on some other window is not
        // taken for this one's.
        for (const auto& shown : klplatform::HeadlessWindow::All())
        {
            if (shown->IsVisible() && shown->GetSheetParent() == window->GetWindow()->GetNumber())
            {
                return shown;
            }
        }
        return nullptr;
    }
    bool SheetShown() const { return SheetWindow() != nullptr; }

    kltest::GuiSettingsFixture m_settings;
    kltest::FakeContactListServer server;
    std::shared_ptr<kltest::FakeAccount> account = std::make_shared<kltest::FakeAccount>();
    std::shared_ptr<klclientbase::IDispatcher> m_dispatcher;
    // Destroyed first as the last member, before the dispatcher, account and server it works with.
    std::shared_ptr<ContactsWindowController> window;
};

TEST_F(ContactsWindowTest, ARowPerGroupAndEntryInTreeOrderWithNameIdAndOnlineState)
{
    AddSmallList();
    Download();
    Open();
    // An alias is the name when there is one. Without it, a computer shows its machine ID and a
    // contact its login, which is why these two rows have the same text twice.
    const std::vector<std::string> expected = {
        "[Friends]",
        "Bob's desk (1000002) online",
        "1000003 (1000003) offline",
        "[Work]",
        "Carl (carl@loopback.test) online",
        "dora@loopback.test (dora@loopback.test) offline",
    };
    EXPECT_EQ(expected, Rows());
    EXPECT_EQ("Contacts", window->GetWindow()->GetTitle());
}

TEST_F(ContactsWindowTest, RowsFollowTheContactListSignalThroughOneRefreshOnTheDispatcher)
{
    const auto dispatcher = std::make_shared<QueuedDispatcher>();
    Open(dispatcher);
    // The list is still empty when the window opens, so rows can come only from the signals that
    // follow.
    EXPECT_TRUE(Rows().empty());

    AddSmallList();
    Download();
    // Carl signs out, and more changes come in the same turn.
    server.model.SetPresence([](std::uint32_t machine) { return machine == kBobsDesk; },
                             [](std::uint32_t) { return std::vector<std::uint32_t>{}; });
    Download();
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_STATE);
    EXPECT_TRUE(Rows().empty()) << "shown only on the dispatcher's turn";
    // Three signals were raised, one by each Download and one directly, but a single refresh is
    // waiting.
    EXPECT_EQ(1u, dispatcher->queue.size());
    dispatcher->RunAll();
    ASSERT_EQ(6u, Rows().size());
    // The refresh reads the tree when it runs, not when it was posted: Carl was online in the
    // first download and is offline in the second, and only the second state is shown.
    EXPECT_EQ("Carl (carl@loopback.test) offline", Rows()[4]);

    // The next burst posts again; a window that went first runs nothing.
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_STATE);
    // The earlier refresh has run, so a new signal must post again; a pending mark that was never
    // cleared would leave the rows stale.
    EXPECT_EQ(1u, dispatcher->queue.size());
    // The posted function is still in the queue while its window goes. Running it afterwards must
    // not reach into the destroyed controller.
    window.reset();
    dispatcher->RunAll();
}

TEST_F(ContactsWindowTest, SelectionByNumberOrKeyIsShownAndLeavesWithItsRow)
{
    AddSmallList();
    Download();
    Open();
    EXPECT_EQ("", Line("select Contacts Contacts 2"));
    EXPECT_EQ("Bob's desk (1000002) online (selected)", Rows()[1]);
    // Seven is one past the last row, zero is one before the first, and the third line names a
    // table that does not exist. Each is refused without touching the selection.
    EXPECT_NE("", Line("select Contacts Contacts 7"));
    EXPECT_NE("", Line("select Contacts Contacts 0"));
    EXPECT_NE("", Line("select Contacts Elsewhere 1"));
    EXPECT_EQ("Bob's desk (1000002) online (selected)", Rows()[1]) << "a refusal keeps it";

    // The desktop view draws the rows' cells and pictures and selects by
    // the row's key.
    const klplatform::ViewDescription table = TableNode();
    ASSERT_EQ(6u, table.rows.size());
    // Row indexes start at 0 here, so rows[1] is Bob's desk. The cells keep the word "online"
    // although the column draws a light.
    EXPECT_EQ((std::vector<std::string>{"Bob's desk", "1000002", "online"}), table.rows[1].cells);
    // The State column draws a light in place of its words.
    EXPECT_EQ((std::vector<std::string>{"", "", "connection_state_green"}),
              table.rows[1].cellPictures);
    EXPECT_EQ((std::vector<std::string>{"", "", "connection_state_red"}),
              table.rows[2].cellPictures);
    EXPECT_TRUE(table.rows[0].cellPictures.empty()) << "a group's row has no state";
    // The first column is the picture-and-text cell: a computer's picture,
    // an account contact's, a group's after its name.
    ASSERT_TRUE(table.rows[1].cell && table.rows[0].cell && table.rows[4].cell);
    EXPECT_EQ("buddy_list_computer", table.rows[1].cell->leading.name);
    EXPECT_EQ("Bob's desk", table.rows[1].cell->label);
    EXPECT_EQ("buddy_list_contact", table.rows[4].cell->leading.name);
    EXPECT_EQ("buddy_list_group", table.rows[0].cell->group.name);
    EXPECT_EQ("Friends", table.rows[0].cell->label);
    // A group's row has a single cell with its name in brackets, while the label drawn in the
    // picture cell is the plain name.
    EXPECT_EQ(std::vector<std::string>{"[Work]"}, table.rows[3].cells);
    klplatform::ViewAction click;
    click.kind = klplatform::ViewAction::Kind::Select;
    // The click carries the row's key, not its position, so it names the same row even if others
    // have moved.
    click.text = table.rows[3].key;
    EXPECT_TRUE(window->GetWindow()->ActOnView(table.id, click));
    EXPECT_EQ("[Work] (selected)", Rows()[3]);
    EXPECT_EQ("Bob's desk (1000002) online", Rows()[1]);

    // The selected entry goes from the tree: nothing is selected any more.
    EXPECT_EQ("", Line("select Contacts Contacts 5"));
    // Entry 9003 is Carl, the row just selected. Download rebuilds the whole tree, so the
    // selection has to be matched against the new entries and is dropped when its own is missing.
    server.model.ListOf(0).entries.erase(9003);
    Download();
    for (const auto& row : Rows())
    {
        EXPECT_EQ(std::string::npos, row.find("(selected)")) << row;
    }
    // The buttons must follow as well: Remove may not act on an entry that has left the tree.
    EXPECT_EQ("nothing selected", Reason(ContactsWindowController::kRemove));
}

TEST_F(ContactsWindowTest, RowsPrintTheirCellsAndThePointerOverARowShowsTheArrow)
{
    AddSmallList();
    Download();
    Open();
    // Looks a row up by its label instead of its number and gives the printed state of its first
    // cell: pictures, arrow and pointer.
    const auto printedRow = [this](const std::string& label)
    { return window->GetWindow()->GetLabel("Row " + label).value_or("<none>"); };
    const std::vector<std::pair<std::string, std::string>> before = {
        {"Friends", "group picture"}, {"Bob's desk", "picture"}, {"1000003", "picture"},
        {"Work", "group picture"},    {"Carl", "picture"},       {"dora@loopback.test", "picture"},
    };
    for (const auto& [label, shown] : before)
    {
        EXPECT_EQ(shown, printedRow(label)) << label;
    }

    // The rows lie below the table's header, each 28 points high; the
    // pointer goes to the middle of row n (from 1), 100 points in.
    const klplatform::ViewDescription table = TableNode();
    ASSERT_TRUE(table.frame);
    EXPECT_EQ(ContactsWindowController::kRowHeight, table.rowHeight);
    // Vertical positions grow upwards, so rows are counted down from the header's lower edge. For
    // row 2 the pointer goes 1.5 row heights below it, 42 points with rows of 28, which is the
    // middle of the second row.
    const auto moveOverRow = [&table](int n)
    {
        const double top = table.frame->y + table.frame->height - table.headerHeight;
        const double y = top - (n - 0.5) * ContactsWindowController::kRowHeight;
        return Line("move Contacts " + std::to_string(table.frame->x + 100) + " " +
                    std::to_string(y));
    };
    ASSERT_EQ("", moveOverRow(2));
    EXPECT_EQ("picture, arrow (mouse over)", printedRow("Bob's desk"));
    EXPECT_EQ("picture", printedRow("1000003"));
    // Cells are copies, so the cell is fetched again after each change whose effect is checked.
    auto bob = TableNode().rows[1].cell;
    ASSERT_TRUE(bob);
    EXPECT_EQ("KLColorBuddyListMouseOverFillColor", bob->rowFill);
    EXPECT_EQ("KLColorBuddyListMouseOverBorderColor", bob->rowBorder);
    EXPECT_EQ("buddy_list_arrow", bob->arrow.name);

    // Over a group's row, then off the rows: the arrow goes with the pointer.
    ASSERT_EQ("", moveOverRow(4));
    EXPECT_EQ("group picture, arrow (mouse over)", printedRow("Work"));
    EXPECT_EQ("picture", printedRow("Bob's desk"));
    // A point near the window's corner, outside the rows. Leaving must clear both the arrow and
    // the fill, or the last row would stay marked.
    ASSERT_EQ("", Line("move Contacts 5 5"));
    EXPECT_EQ("group picture", printedRow("Work"));
    EXPECT_EQ("", TableNode().rows[3].cell->rowFill);

    // A selected row shows its arrow without the pointer: white in the key
    // window, the plain one when another window is key.
    klplatform::MakeKeyAndOrderFront(window->GetWindow()->GetNumber());
    ASSERT_EQ("", Line("select Contacts Contacts 2"));
    bob = TableNode().rows[1].cell;
    EXPECT_EQ("picture, arrow", printedRow("Bob's desk"));
    EXPECT_EQ("buddy_list_arrow_highlight", bob->arrow.name);
    EXPECT_EQ("SystemWhiteColor", bob->labelColour);
    // Held in a variable so that the second window exists while it is key.
    const auto other = klplatform::HeadlessWindow::Create("Elsewhere");
    klplatform::MakeKeyAndOrderFront(other->GetNumber());
    bob = TableNode().rows[1].cell;
    EXPECT_EQ("buddy_list_arrow", bob->arrow.name);
    EXPECT_EQ("", bob->labelColour);
    // A selected row under the pointer is not filled.
    ASSERT_EQ("", moveOverRow(2));
    EXPECT_EQ("picture, arrow (mouse over)", printedRow("Bob's desk"));
    EXPECT_EQ("", TableNode().rows[1].cell->rowFill);
    klplatform::MakeKeyAndOrderFront(0);
}

// The window over a tree of its own (a group with an account contact and
// a computer) and the picture cache of the cache's tests behind the
// picture interface; downloads are answered with a blue JPEG that ffmpeg
// made. The test's thread is the main thread.
class ContactsWindowPicturesTest : public ::testing::Test
{
protected:
    static constexpr std::uint32_t kCarlsAccount = 4200091;

    ContactsWindowPicturesTest()
    {
        // The source captures its own shared pointer, so the cache lives as long as the interface
        // may ask for it. The interface is a shared instance that outlasts the test, which is why
        // the destructor has to take the source out again.
        const std::shared_ptr<AccountPictureCacheBase> held = pictures.cache;
        AccountPictureInterface::SharedInstance()->SetCacheSource([held] { return held; });
        SetMainThreadCall(main.call);
        account->SetLoginState(Account::LoggedIn, 31, L"anna@loopback.test");
        klbuddytypes::GroupRecord group;
        group.groupID = 40;
        group.name = L"Work";
        root->AddGroup(group);
        klbuddytypes::EntryRecord carl;
        carl.entryID = 9003;
        carl.groupID = 40;
        carl.accountID = kCarlsAccount;
        carl.alias = L"Carl";
        // "[size]" is filled in when the picture is requested; the first request goes to
        // ".../4200091/64.jpg".
        carl.pictureBaseURL = "https://pictures.test/4200091/[size].jpg";
        root->AddBuddy(carl);
        klbuddytypes::EntryRecord desk;
        desk.entryID = 9004;
        desk.groupID = 40;
        desk.clientID = 1000002;
        desk.alias = L"Bob's desk";
        root->AddBuddy(desk);
    }
    ~ContactsWindowPicturesTest() override
    {
        // The window goes first, while the main-thread call and the picture source it may use are
        // still in place.
        window.reset();
        SetMainThreadCall(nullptr);
        AccountPictureInterface::SharedInstance()->SetCacheSource(nullptr);
    }
    void SetUp() override
    {
        if (kltest::PictureFile("jpg", 64, "0000ff").empty())
        {
            // Skipping in SetUp keeps the test body from running. No window was made by then, and
            // the destructor's reset of a null pointer does nothing.
            GTEST_SKIP() << "no ffmpeg to make the pictures";
        }
        ContactsWindowServices services;
        services.account = account;
        // A copy of the pointer is captured, so the callback does not depend on the fixture
        // itself.
        const auto tree = root;
        services.root = [tree] { return tree; };
        window = ContactsWindowController::Create(std::move(services));
        window->ShowWindow();
    }
    // Counts rows from 0 and searches the view tree for a table with a cell in that row. The
    // drawing is returned by value, since the window state it comes from is a local.
    klplatform::TableCellDrawing Cell(std::size_t row) const
    {
        const auto state = window->GetWindow()->GetState();
        std::vector<const klplatform::ViewDescription*> pending = {&state.content};
        while (!pending.empty())
        {
            const klplatform::ViewDescription* node = pending.back();
            pending.pop_back();
            if (node->kind == klplatform::ViewKind::Table && row < node->rows.size() &&
                node->rows[row].cell)
            {
                return *node->rows[row].cell;
            }
            for (const auto& child : node->children)
            {
                pending.push_back(&child);
            }
        }
        ADD_FAILURE() << "no cell in row " << row;
        return {};
    }

    kltest::PictureCacheFixture pictures;
    kltest::MainThreadTestLoop main;
    std::shared_ptr<CBListRoot> root = CBListRoot::Create();
    std::shared_ptr<kltest::FakeAccount> account = std::make_shared<kltest::FakeAccount>();
    std::shared_ptr<ContactsWindowController> window;
};

TEST_F(ContactsWindowPicturesTest, AnAccountContactsRowShowsItsPictureOnceItIsThere)
{
    // Rows: the group, Carl, Bob's desk. Carl's picture is asked for at
    // once; until it is there his row has the contact placeholder.
    EXPECT_EQ(pictures.downloader->Addresses(),
              std::vector<std::string>{"https://pictures.test/4200091/64.jpg"});
    // A leading picture is either named or made of pixels: the placeholder has a name and null
    // pixels, and once the download is in, the name is empty and the pixels are set.
    klplatform::TableCellDrawing carl = Cell(1);
    EXPECT_EQ("Carl", carl.label);
    EXPECT_EQ("buddy_list_contact", carl.leading.name);
    EXPECT_EQ(nullptr, carl.leading.pixels);
    EXPECT_EQ("buddy_list_computer", Cell(2).leading.name);
    EXPECT_EQ("picture", window->GetWindow()->GetLabel("Row Carl").value_or("<none>"));

    // The download comes in: the cache tells the loader, the row redraws
    // with the pixels at the leading picture's 24 points.
    pictures.downloader->Complete(0, true, kltest::PictureFile("jpg", 64, "0000ff"), "image/jpeg");
    carl = Cell(1);
    ASSERT_NE(nullptr, carl.leading.pixels);
    EXPECT_EQ("", carl.leading.name);
    // The frame is the size drawn in the row, 24 points, whatever the picture's own 64 by 64
    // pixels.
    EXPECT_EQ(24, carl.leading.frame.width);
    EXPECT_EQ(24, carl.leading.frame.height);
    const klplatform::PicturePixels& pixels = *carl.leading.pixels;
    const std::uint32_t middle = pixels.At(pixels.width / 2, pixels.height / 2);
    // JPEG is lossy, so the colour is checked within limits. Pure blue would be 255 in the lowest
    // byte and 0 in the red byte, bits 16 to 23; more than 215 and less than 40 leave room for
    // rounding.
    EXPECT_GT(middle & 0xFF, 215u) << std::hex << middle;
    EXPECT_LT((middle >> 16) & 0xFF, 40u) << std::hex << middle;
    // The printed row names the pixels' size.
    EXPECT_EQ("picture 64x64", window->GetWindow()->GetLabel("Row Carl").value_or("<none>"));

    // The tree refreshes: the picture stays, nothing is fetched again.
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_BLOCK_REFRESH);
    // The same pixels and a request count still at 1 show that a refresh reuses the loaded
    // picture.
    EXPECT_EQ(pixels.argb, Cell(1).leading.pixels->argb);
    EXPECT_EQ(1u, pictures.downloader->Count());
    EXPECT_EQ("buddy_list_computer", Cell(2).leading.name) << "a computer has no account picture";

    // Carl publishes a new picture: the next refresh asks for it at once.
    root->GetContact(9003)->SetPictureBaseURL("https://pictures.test/4200091/v2/[size].jpg");
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_BLOCK_REFRESH);
    ASSERT_EQ(2u, pictures.downloader->Count());
    EXPECT_EQ("https://pictures.test/4200091/v2/64.jpg", pictures.downloader->Addresses().back());
}

TEST_F(ContactsWindowTest, ButtonsThatCannotActSayWhyAndSendNothing)
{
    AddSmallList();
    Download();
    Open();
    // An empty expected reason means that the button can act. The rows show which reason wins:
    // with an entry selected but no sign-in, "not signed in" is given for all three buttons.
    struct Case
    {
        const char* what;
        Account::LoginState state;
        const char* select;  // a row number, or null for none
        const char* add;
        const char* remove;
        const char* rename;
    };
    const char* const noSelection = nullptr;
    const std::vector<Case> cases = {
        {"signed out", Account::LoggedOut, "2", "not signed in", "not signed in", "not signed in"},
        {"signing in", Account::LoggingIn, "2", "not signed in", "not signed in", "not signed in"},
        {"nothing selected", Account::LoggedIn, noSelection, "", "nothing selected",
         "nothing selected"},
        {"a group", Account::LoggedIn, "1", "", "a group is selected: select a contact or computer",
         "a group is selected: select a contact or computer"},
        {"an entry", Account::LoggedIn, "2", "", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts signed in, whatever state the one before left, and moves to its own
        // state after the window is open. The reasons must therefore change in a living window.
        account->SetLoginState(Account::LoggedIn, static_cast<std::int32_t>(kAccountId));
        // The old window goes before the new one opens, so that lines naming "Contacts" have one
        // window to reach.
        window.reset();
        Open();
        if (c.select)
        {
            ASSERT_EQ("", Line(std::string("select Contacts Contacts ") + c.select));
        }
        // The state changes while the window is open.
        account->SetLoginState(c.state, static_cast<std::int32_t>(kAccountId));
        EXPECT_EQ(c.add, Reason(ContactsWindowController::kAdd));
        EXPECT_EQ(c.remove, Reason(ContactsWindowController::kRemove));
        EXPECT_EQ(c.rename, Reason(ContactsWindowController::kRename));
        for (const char* button :
             {ContactsWindowController::kAdd, ContactsWindowController::kRemove,
              ContactsWindowController::kRename})
        {
            // Only buttons that give a reason are pressed. One that can act would open a sheet or
            // send a request, and the checks after the loop allow neither.
            if (!Reason(button).empty())
            {
                EXPECT_NE("", Line(std::string("press Contacts ") + button)) << button;
            }
        }
        EXPECT_FALSE(SheetShown()) << "a button that cannot act asks for nothing";
    }
    // The rows' pictures may ask the working proxy; nothing else leaves.
    for (const auto& sent : server.Endpoint().TakeSent())
    {
        EXPECT_EQ(sent.command.GetCommandType(), klhelper::ipclink::Control_ProxyInformation)
            << "a request left the window";
    }
}

TEST_F(ContactsWindowTest, TheAddSheetRefusesWhatIsNoMachineIdAndStaysUntilCancelled)
{
    AddSmallList();
    Download();
    Open();
    // Nothing to fill in while no action asks.
    EXPECT_EQ("<none>", Field("ID"));
    ASSERT_EQ("", Line("press Contacts Add\u2026"));
    ASSERT_TRUE(SheetShown());
    // The pointer keeps the sheet's window reachable after it closed, so its state can still be
    // asked for.
    const auto sheet = SheetWindow();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(window->GetWindow()->GetNumber(), sheet->GetSheetParent());
    EXPECT_EQ((std::vector<std::string>{"Cancel", "Add"}), sheet->GetButtonTitles());
    struct Case
    {
        const char* typed;
        const char* notice;
    };
    // A machine ID must be a whole number that fits 32 bits and is not zero. 4294967296 is 2^32,
    // one more than the largest such value, so it must be refused and not wrap to 0; a leading
    // blank is refused too.
    for (const Case& c :
         {Case{"", "enter the computer's machine ID"}, Case{"12a", "the ID is not a machine ID"},
          Case{"4294967296", "the ID is not a machine ID"}, Case{"0", "the ID is not a machine ID"},
          Case{" 1000009", "the ID is not a machine ID"}})
    {
        SCOPED_TRACE(c.typed);
        Line(std::string("set Add computer ID ") + c.typed);
        // The press itself acts, since the button is available; the refusal appears in the sheet's
        // Notice and the sheet stays open for another try.
        ASSERT_EQ("", Line("press Add computer Add"));
        EXPECT_EQ(c.notice, sheet->GetLabel("Notice").value_or("<none>"));
        EXPECT_TRUE(sheet->IsVisible());
    }
    // Escape is Cancel: the sheet goes and nothing was sent.
    EXPECT_TRUE(sheet->PressEscape());
    EXPECT_FALSE(SheetShown());
    // A sheet still asking goes with its window.
    ASSERT_EQ("", Line("press Contacts Add\u2026"));
    const auto again = SheetWindow();
    ASSERT_TRUE(again);
    ASSERT_EQ("", Line("close Contacts"));
    EXPECT_FALSE(again->IsVisible());
    for (const auto& sent : server.Endpoint().TakeSent())
    {
        EXPECT_EQ(sent.command.GetCommandType(), klhelper::ipclink::Control_ProxyInformation)
            << "a request left the window";
    }
}

TEST_F(ContactsWindowTest, AddPutsTheComputerInTheSelectedGroupWithItsPasswordEncrypted)
{
    AddSmallList();
    Download();
    Open();
    // Dora's row is in Work.
    ASSERT_EQ("", Line("select Contacts Contacts 6"));
    ASSERT_EQ("", Line("press Contacts Add\u2026"));
    const auto sheet = SheetWindow();
    ASSERT_TRUE(sheet);
    ASSERT_EQ("", Line("set Add computer ID 1000009"));
    ASSERT_EQ("", Line("set Add computer Alias Eve's server"));
    ASSERT_EQ("", Line("set Add computer Password desk-secret"));
    // Only asterisks are printed, four for the eleven characters typed, so neither the text nor
    // its length is given away.
    EXPECT_EQ("****", sheet->GetLabel("Password").value_or("<none>"));
    // Return presses Add, the sheet's default button.
    ASSERT_TRUE(sheet->PressKey("\r"));
    // The closed sheet is still held by the test, so it can be checked that the field was emptied
    // and not just hidden.
    EXPECT_EQ("", sheet->GetLabel("Password").value_or("")) << "the password left the sheet";
    EXPECT_FALSE(SheetShown());
    // The request reaches the server's model here; before the pump there is nothing for
    // LastRequest to find.
    server.Pump();

    const klhelper::BCommand* request = server.LastRequest(6);
    ASSERT_NE(nullptr, request);
    EXPECT_EQ(1000009u, request->GetParamUInt(7).second);
    // Group 41 is Work, the group of the selected contact: selecting an entry is enough to choose
    // where the new one goes.
    EXPECT_EQ(41u, request->GetParamUInt(17).second);
    EXPECT_EQ(L"Eve's server", request->GetParamString(9).second);
    const klhelper::ByteArrayTuple sealed = request->GetParam(35);
    // Builds the password as UTF-16 with the low byte first, each letter followed by a zero byte,
    // so "de" becomes 64 00 65 00. Searching the sent bytes for the plain ASCII text alone would
    // miss a password sent unencrypted in this form.
    std::string plainUtf16;
    for (const char letter : std::string("desk-secret"))
    {
        plainUtf16 += letter;
        plainUtf16 += '\0';
    }
    EXPECT_EQ(
        std::string::npos,
        std::string(reinterpret_cast<const char*>(sealed.Data()), sealed.Length()).find(plainUtf16))
        << "the password leaves encrypted";
    // The other half of the check: the bytes are not merely different, they decrypt to the typed
    // password for group 41.
    EXPECT_EQ(L"desk-secret", server.Root().DecryptString(request->GetParam(35), 41));

    // The server keeps the entry, and the next download shows it.
    const auto& entries = server.model.ListOf(0).entries;
    ASSERT_EQ(5u, entries.size());
    // Entries are ordered by ID and new ones are numbered from 9101, above the small list's 9004,
    // so the last entry is the one just added.
    const Entry& added = entries.rbegin()->second;
    EXPECT_EQ(1000009u, added.machineID);
    EXPECT_EQ(41u, added.groupId);
    Download();
    const auto rows = Rows();
    ASSERT_EQ(7u, rows.size());
    EXPECT_EQ("Eve's server (1000009) offline", rows.back());
}

TEST_F(ContactsWindowTest, AddWithoutSelectionTakesTheFirstGroupElseANewOne)
{
    struct Case
    {
        const char* what;
        bool withGroups;
    };
    for (const Case& c : {Case{"first group", true}, Case{"no group yet", false}})
    {
        SCOPED_TRACE(c.what);
        // Both cases share one server, so the groups and entries of the first are cleared before
        // the second, which needs a list without groups.
        server.model.ListOf(0).groups.clear();
        server.model.ListOf(0).entries.clear();
        if (c.withGroups)
        {
            AddSmallList();
        }
        Download();
        window.reset();
        Open();
        ASSERT_EQ("", Line("press Contacts Add\u2026"));
        ASSERT_EQ("", Line("set Add computer ID 1000010"));
        ASSERT_EQ("", Line("press Add computer Add"));
        server.Pump();
        const klhelper::BCommand* request = server.LastRequest(6);
        ASSERT_NE(nullptr, request);
        EXPECT_FALSE(request->HasParam(35)) << "no password typed, none sent";
        Download();
        const auto rows = Rows();
        if (c.withGroups)
        {
            EXPECT_EQ(40u, request->GetParamUInt(17).second);
            ASSERT_EQ(7u, rows.size());
            // Friends holds rows 0 to 2, so its new computer comes at index 3, ahead of "[Work]".
            // Its alias was left empty and the machine ID stands in as the name.
            EXPECT_EQ("1000010 (1000010) offline", rows[3]);
        }
        else
        {
            const std::wstring name = TranslateStringID(ContactsWindowController::kNewGroupTextKey);
            // There is no group ID to send, so the request carries a translated group name
            // instead. The server makes the group from it, and the next download shows it with the
            // computer inside.
            EXPECT_FALSE(request->HasParam(17));
            EXPECT_EQ(name, request->GetParamString(10).second);
            const std::vector<std::string> expected = {"[" + klhelper::WStringToUtf8(name) + "]",
                                                       "1000010 (1000010) offline"};
            EXPECT_EQ(expected, rows);
        }
    }
}

TEST_F(ContactsWindowTest, RemoveAndRenameActOnTheSelectedEntry)
{
    AddSmallList();
    Download();
    Open();
    ASSERT_EQ("", Line("select Contacts Contacts 5"));
    ASSERT_EQ("", Line("press Contacts Rename\u2026"));
    // The sheet starts from the shown name; an empty one is refused.
    const auto sheet = SheetWindow();
    ASSERT_TRUE(sheet);
    EXPECT_EQ("Carl", sheet->GetLabel("Alias").value_or("<none>"));
    // Replaces the prefilled name with an empty one. The refusal keeps the sheet open, so the next
    // lines correct the field in the same sheet.
    ASSERT_EQ("", Line("set Rename Alias "));
    ASSERT_EQ("", Line("press Rename Rename"));
    EXPECT_EQ("enter the name shown in the list", sheet->GetLabel("Notice").value_or("<none>"));
    ASSERT_EQ("", Line("set Rename Alias Carl at work"));
    ASSERT_EQ("", Line("press Rename Rename"));
    EXPECT_FALSE(SheetShown());
    server.Pump();
    const klhelper::BCommand* rename = server.LastRequest(13);
    ASSERT_NE(nullptr, rename);
    // The entry is named by its entry ID, 9003 for Carl, not by his account ID.
    EXPECT_EQ(9003u, rename->GetParamUInt(18).second);
    EXPECT_EQ(L"Carl at work", server.model.ListOf(0).entries.at(9003).alias);
    Download();
    // The tree was rebuilt by the download, yet the row is still selected: the selection belongs
    // to the entry and survives both the rebuild and the changed name.
    EXPECT_EQ("Carl at work (carl@loopback.test) online (selected)", Rows()[4]);

    ASSERT_EQ("", Line("select Contacts Contacts 2"));
    // Remove acts at the press, without asking in a sheet first.
    ASSERT_EQ("", Line("press Contacts Remove"));
    server.Pump();
    const klhelper::BCommand* remove = server.LastRequest(7);
    ASSERT_NE(nullptr, remove);
    EXPECT_EQ(9001u, remove->GetParamUInt(18).second);
    EXPECT_EQ(0u, server.model.ListOf(0).entries.count(9001));
    Download();
    const std::vector<std::string> expected = {
        "[Friends]",
        "1000003 (1000003) offline",
        "[Work]",
        "Carl at work (carl@loopback.test) online",
        "dora@loopback.test (dora@loopback.test) offline",
    };
    EXPECT_EQ(expected, Rows());
}

TEST_F(ContactsWindowTest, TheStandardInputLineShowsTheInstalledWindow)
{
    ContactsWindowController::RegisterCommandLine();
    // A function that builds the services is installed, not the services themselves. It captures
    // the fixture, so it must be taken out again before the test ends.
    ContactsWindowController::InstallServices(
        [this]
        {
            ContactsWindowServices services;
            services.account = account;
            return services;
        });
    AddSmallList();
    Download();
    // The command takes no further words; with one it is refused and not treated as plain
    // "contacts".
    EXPECT_NE("", Line("contacts now"));
    EXPECT_EQ("", Line("contacts"));
    EXPECT_EQ("", Line("show Contacts"));
    // The shared window outlives the test unless released, and would keep this fixture's account.
    // The checks above are all non-fatal, so these two lines are reached even when one of them
    // fails.
    ContactsWindowController::ReleaseShared();
    ContactsWindowController::InstallServices(nullptr);
}

}  // namespace
}  // namespace contactswindowtest
}  // namespace klgui
