#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "app/ui/Images.h"
#include "gui/contacts/account/Account.h"
#include "gui/mainwindow/InterfaceError.h"
#include "gui/mainwindow/dialogs/KLWindowController.h"
#include "settings/records/MessageBoxHandler.h"

class AccountLogin;

namespace klclientbase
{
class IDispatcher;
}

namespace klplatform
{
class ButtonView;
class PopUpView;
class TableView;
class TextView;
struct TableRow;
}  // namespace klplatform

namespace klgui
{

class AccountStateLightView;
class ContactsEntrySheet;
class CBListItem;
class CBListRoot;

// What the contacts window uses outside itself: the product's or a test's.
struct ContactsWindowServices
{
    // The account whose contact list the window shows; held weakly.
    std::weak_ptr<klguibackend::Account::IAccount> account;
    // The contact tree; the process-wide root when empty.
    std::function<std::shared_ptr<CBListRoot>()> root;
    // Where the contact list's changes are shown (the main thread's
    // dispatcher); without one they are shown at once, in the signal.
    std::weak_ptr<klclientbase::IDispatcher> dispatcher;
    // Shows the sign-in dialog ("Sign in…" while signed out).
    std::function<void()> signIn;
    // Opens a chat with the account of that ID.
    std::function<void(std::uint32_t accountId)> startChat;
    // Uploads the picture as the signed-in account's own; the callback runs
    // once, on the main thread, with the error when it failed. Empty: this
    // program uploads no pictures.
    using UploadFinished =
        std::function<void(bool success, const std::optional<InterfaceError>& error)>;
    std::function<void(const klui::Image& picture, UploadFinished finished)> uploadPicture;
};

// The window "Contacts": the contact-list account along the top and its
// contact tree as a table below it.
//
// The account's bar: a light in the colour of its state (its tool tip and
// printed line "State" say it in words), the signed-in name, the pop-up
// "Visibility" (Online or Invisible, which it switches to) and "Sign out",
// or "Sign in…" (the sign-in dialog) while signed out.
//
// The table: one row per group ("[Friends]") and per contact or computer
// below it ("Bob's desk (1000002) online": the shown name, a computer's
// machine ID or a contact's account name, and whether it is online). The
// first column is a picture-and-text cell: a contact's account picture or a
// computer's machine picture before the name, a group's picture after its
// name, and while the pointer is over the row (`move`) the row's mouse-over
// colours and the pop-up arrow; each row prints what its cell shows ("Row
// Bob's desk: picture, arrow (mouse over)").
//
// The buttons below act on the list and the account; the three that need
// an entry ask for it in a sheet on the window (ContactsEntrySheet):
//   Add…      a computer by its ID, alias and password ("Add computer"), in
//             the selected row's group, else the first group, else a new
//             group;
//   Remove    the selected contact or computer;
//   Rename…   the selected contact or computer to the alias ("Rename");
//   Chat…     with the account of an ID ("Chat", the selected contact's
//             filled in);
//   Picture…  a JPEG or PNG file chosen in the open panel, uploaded as the
//             account's picture; the Notice says how it went, an error also
//             in a box.
// The list's buttons send the contact-list requests; the tree changes when
// the server's answers and changes reach it, and the rows follow it. A
// button that cannot act is unavailable with its reason. A password leaves
// its field as soon as the request holds it.
//
// Threads: made, shown, acted on and closed on the main thread. The
// contact list's signal and the account's state are followed; a change
// signalled elsewhere is shown through the dispatcher, one refresh for a
// burst of changes. Always owned by a shared pointer.
class ContactsWindowController : public KLWindowController
{
public:
    static constexpr const char* kTitle = "Contacts";
    static constexpr const char* kTable = "Contacts";
    static constexpr const char* kId = "ID";
    static constexpr const char* kAlias = "Alias";
    static constexpr const char* kPassword = "Password";
    static constexpr const char* kAccountId = "Account ID";
    static constexpr const char* kNotice = "Notice";
    static constexpr const char* kState = "State";
    static constexpr const char* kVisibility = "Visibility";
    static constexpr const char* kOnline = "Online";
    static constexpr const char* kInvisible = "Invisible";
    static constexpr const char* kSignOut = "Sign out";
    static constexpr const char* kSignIn = "Sign in\u2026";
    static constexpr const char* kAdd = "Add\u2026";
    static constexpr const char* kRemove = "Remove";
    static constexpr const char* kRename = "Rename\u2026";
    static constexpr const char* kChat = "Chat\u2026";
    static constexpr const char* kPicture = "Picture\u2026";
    // The sheets' titles and their buttons that act.
    static constexpr const char* kAddSheet = "Add computer";
    static constexpr const char* kAddSheetAct = "Add";
    static constexpr const char* kRenameSheet = "Rename";
    static constexpr const char* kRenameSheetAct = "Rename";
    static constexpr const char* kChatSheet = "Chat";
    static constexpr const char* kChatSheetAct = "Chat";
    // The rows' height and the width of the first column, which holds the
    // picture-and-text cell.
    static constexpr double kRowHeight = 28;
    static constexpr double kNameColumnWidth = 220;
    // The text key of the group a computer goes to when the list has none.
    static constexpr const wchar_t* kNewGroupTextKey = L"IDS_BUDDY_NEW_GROUP_NAME";

    static std::shared_ptr<ContactsWindowController> Create(ContactsWindowServices services);
    // What the process's window is made with.
    static void InstallServices(std::function<ContactsWindowServices()> make);
    // The process's window, made with the installed services on first use
    // and kept until ReleaseShared (closing only hides it), shown; without
    // services nothing is shown and a warning logged.
    static void ShowShared();
    static void ReleaseShared();
    // The standard-input line "contacts", which shows the process's window.
    static void RegisterCommandLine();

    struct PrivateTag
    {
    };
    ContactsWindowController(PrivateTag, ContactsWindowServices services);
    ~ContactsWindowController() override;

protected:
    // A sheet still asking goes with the window.
    void WindowWillClose() override;

private:
    // A table row's item: a group, or an entry with its group.
    struct Row
    {
        std::string key;
        std::uint32_t groupID = 0;
        // 0 for a group's row.
        std::uint32_t entryID = 0;
        // A group's "[<name>]", else the entry's shown name.
        std::string name;
        // A computer's machine ID or a contact's account name.
        std::string id;
        bool online = false;
        // What the first column's cell shows: a group's name, else the
        // shown name; an account contact's account (0 for a computer).
        std::string label;
        std::uint32_t accountID = 0;
        // An account contact's item, whose picture the row shows, and the
        // base address of its picture when the rows were made.
        std::shared_ptr<CBListItem> contact;
        std::string pictureBaseURL;
    };
    // The loaded picture of one account contact's row.
    class RowPicture;

    void Build();
    void Connect();
    // Shows the tree now.
    void Refresh();
    // Shows the tree at the dispatcher's next turn; one for many calls.
    void RefreshSoon();
    void RefreshButtons();
    // Shows the rows read last, with their cells as they are now (the
    // pointer, the selection, the key window).
    void ShowRows();
    // The pointer is over that row (empty: none).
    void Hover(const std::string& key);
    // A loader for each account contact of the rows (kept while its row
    // is), none for those gone.
    void LoadPictures();
    std::shared_ptr<CBListRoot> Root() const;
    std::vector<Row> ReadRows(const CBListRoot* root) const;
    // The row of that key or number (from 1); null when there is none.
    const Row* FindRow(const std::string& keyOrNumber) const;
    const Row* SelectedRow() const;
    bool SelectRow(const std::string& keyOrNumber);
    // Why no request can go out now; empty when one can.
    std::string ListUnavailableReason() const;

    // The account's bar (ContactsWindowAccount.cpp).
    void BuildAccountBar(double bottom);
    void SetUpLogout();
    void RefreshAccount();
    void SignOutOrIn();
    void ChooseVisibility(int index);
    void ChoosePicture();
    void ReportPictureError(const std::string& text);
    // Why Chat… and Picture… cannot act; empty when they can.
    std::string ChatUnavailableReason() const;
    std::string PictureUnavailableReason() const;

    // The sheet asks, the action takes its entries.
    void Add();
    void Remove();
    void Rename();
    void Chat();
    void ShowSheet(std::shared_ptr<ContactsEntrySheet> sheet);
    std::string AddEntered(const std::map<std::string, std::string>& entries);
    std::string RenameEntered(const std::map<std::string, std::string>& entries);
    std::string ChatEntered(const std::map<std::string, std::string>& entries);
    // The Notice in the colour of a failure, or of a success.
    void Notify(std::string notice, bool success = false);

    const ContactsWindowServices m_services;
    boost::signals2::scoped_connection m_listConnection;
    boost::signals2::scoped_connection m_stateConnection;
    boost::signals2::scoped_connection m_visibilityConnection;

    std::shared_ptr<klplatform::TableView> m_table;
    std::shared_ptr<AccountStateLightView> m_stateLight;
    std::shared_ptr<klplatform::TextView> m_accountName;
    std::shared_ptr<klplatform::PopUpView> m_visibility;
    std::shared_ptr<klplatform::ButtonView> m_signOutOrIn;
    std::shared_ptr<klplatform::TextView> m_noticeText;
    // Signs out, with the product's box when the service refuses.
    std::unique_ptr<AccountLogin> m_login;
    // The sheet shown on the window; none when it went.
    std::shared_ptr<ContactsEntrySheet> m_sheet;

    // Main thread only.
    std::vector<Row> m_rows;
    std::string m_selectedKey;
    std::string m_hoveredKey;
    // By account ID.
    std::map<std::uint32_t, std::shared_ptr<RowPicture>> m_pictures;
    bool m_loadingPictures = false;
    bool m_visibilityPending = false;
    bool m_uploadPending = false;
    // The picture's error boxes; they close with the window.
    klshared::CKLMessageBoxHandler m_boxes;
    // The key-window observers, which redraw the highlight.
    int m_keyObserver = 0;
    int m_resignedObserver = 0;
    // Set from the signal's thread, cleared on the main thread.
    std::atomic<bool> m_refreshPosted{false};
};

}  // namespace klgui
