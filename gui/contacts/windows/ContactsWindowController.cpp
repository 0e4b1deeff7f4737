#include "gui/contacts/windows/ContactsWindowController.h"

#include <mutex>
#include <utility>

#include "core/io/IDispatcher.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/contacts/login/AccountLogin.h"
#include "gui/contacts/pictures/AccountPictureLoader.h"
#include "gui/contacts/pictures/AccountPictureWindowLoads.h"

#include "gui/contacts/send/CBuddyClientSend.h"
#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/BListContact.h"

#include "gui/contacts/windows/ContactsEntrySheet.h"
#include "gui/mainwindow/controls/ImageAndTextCell.h"
#include "gui/mainwindow/dialogs/DialogContent.h"

#include "platform/application/windows/WindowStack.h"
#include "platform/application/windows/views/ButtonView.h"

#include "platform/application/windows/views/ControlViews.h"

#include "platform/application/windows/views/TableView.h"

namespace klgui
{
namespace
{

namespace Account = klguibackend::Account;

// The account's bar over the table, the notice's line below it, above the
// button row.
constexpr klplatform::WindowFrame kContactsFrame = {0, 0, 520, 560};
// The window's own button row along the bottom edge.
constexpr double kButtonRowRoom = 48;
// The notice's line between the table and the button row.
constexpr double kNoticeHeight = 20;
// The account's bar along the top edge.
constexpr double kAccountBarHeight = 28;
constexpr double kGap = 8;

// The rows' pictures: a computer's, an account contact's until its own
// picture is there, a group's after its name, and the pop-up arrow.
const klplatform::ImageRef kComputerPicture{"buddy_list_computer", 24, 24};
const klplatform::ImageRef kContactPicture{"buddy_list_contact", 24, 24};
const klplatform::ImageRef kGroupPicture{"buddy_list_group", 16, 16};
const klplatform::ImageRef kArrowPicture{"buddy_list_arrow", 16, 28};
const klplatform::ImageRef kArrowHighlightPicture{"buddy_list_arrow_highlight", 16, 28};
// Account pictures are fetched at 64 pixels and shown at the leading
// picture's 24 points.
constexpr AccountPictureSize kRowPictureSize = AccountPictureSize::Size64;

constexpr const char* kRowOnline = "online";
constexpr const char* kRowOffline = "offline";
// The State column's light, the words its tool tip.
constexpr const char* kOnlineLight = "connection_state_green";
constexpr const char* kOfflineLight = "connection_state_red";

klplatform::SharedSlot<ContactsWindowController>& ContactsWindowSlot()
{
    static klplatform::SharedSlot<ContactsWindowController> slot;
    return slot;
}

struct InstalledContactsServices
{
    std::mutex mutex;
    std::function<ContactsWindowServices()> make;
};

InstalledContactsServices& InstalledContacts()
{
    static InstalledContactsServices installed;
    return installed;
}

// A row number from 1: digits only.
bool ParseRowNumber(const std::string& text, std::size_t& number)
{
    if (text.empty() || text.size() > 6)
    {
        return false;
    }
    std::size_t parsed = 0;
    for (const char digit : text)
    {
        if (digit < '0' || digit > '9')
        {
            return false;
        }
        parsed = parsed * 10 + static_cast<std::size_t>(digit - '0');
    }
    number = parsed;
    return true;
}

std::string ShownEntryName(const CBListItem& item)
{
    std::wstring shown = item.GetDisplayName();
    if (shown.empty())
    {
        shown = item.GetName();
    }
    return klhelper::WStringToUtf8(shown);
}

// The name, the ID and the state of an entry; false for an item that is
// neither a contact nor a computer.
bool EntryCells(const CBListItem& item, std::string& name, std::string& id, bool& online,
                std::uint32_t& accountID)
{
    if (const auto* computer = dynamic_cast<const BListComputer*>(&item))
    {
        name = ShownEntryName(item);
        id = std::to_string(computer->GetClientID());
        online = computer->GetState() != 0;
        return true;
    }
    if (const auto* contact = dynamic_cast<const BListContact*>(&item))
    {
        name = ShownEntryName(item);
        id = klhelper::WStringToUtf8(contact->GetLogin());
        online = !contact->GetMachines().empty();
        accountID = contact->GetAccountID();
        return true;
    }
    return false;
}

std::string GroupRowText(const CBListItem& group)
{
    return "[" + klhelper::WStringToUtf8(group.GetName()) + "]";
}

// The printed row: a group's one cell, or an entry's name, ID and state.
std::string PrintedContactsRow(const klplatform::TableRow& row)
{
    std::string shown;
    if (row.cells.size() == 3)
    {
        shown = row.cells[0] + " (" + row.cells[1] + ") " + row.cells[2];
    }
    else if (!row.cells.empty())
    {
        shown = row.cells[0];
    }
    if (row.selected)
    {
        shown += " (selected)";
    }
    return shown;
}

// Runs `work` on the window while it lives.
template <typename Work>
auto WhileContactsWindowAlive(const std::weak_ptr<KLWindowController>& window, Work work)
{
    return [window, work = std::move(work)](auto&&... arguments)
    {
        if (const auto self = window.lock())
        {
            work(static_cast<ContactsWindowController&>(*self), arguments...);
        }
    };
}

}  // namespace

// Takes the loader's deliveries for one account contact's row: the picture's
// pixels, or none while the account has only the placeholder. Main thread.
class ContactsWindowController::RowPicture final : public AccountPictureLoaderDelegate
{
public:
    explicit RowPicture(std::weak_ptr<KLWindowController> window) : m_window(std::move(window)) {}

    void DidLoadAccountPictureWithContainer(const AccountPictureLoaderContainer& container) override
    {
        const double side = kContactPicture.width;
        m_image =
            container.IsPlaceholder()
                ? nullptr
                : CellImage::WithPixels(PicturePixelsOfImage(container.GetImage()), side, side);
        const auto window = m_window.lock();
        auto* contacts = static_cast<ContactsWindowController*>(window.get());
        if (contacts && !contacts->m_loadingPictures)
        {
            contacts->ShowRows();
        }
    }

    // Null while there is no picture (the row shows the placeholder).
    const CellImagePtr& GetImage() const { return m_image; }
    std::unique_ptr<AccountPictureLoader> loader;
    // The address the loader last asked for.
    std::string baseURL;

private:
    const std::weak_ptr<KLWindowController> m_window;
    CellImagePtr m_image;
};

std::shared_ptr<ContactsWindowController> ContactsWindowController::Create(
    ContactsWindowServices services)
{
    auto controller = std::make_shared<ContactsWindowController>(PrivateTag{}, std::move(services));
    controller->Connect();
    controller->Refresh();
    return controller;
}

void ContactsWindowController::InstallServices(std::function<ContactsWindowServices()> make)
{
    std::lock_guard<std::mutex> lock(InstalledContacts().mutex);
    InstalledContacts().make = std::move(make);
}

void ContactsWindowController::ShowShared()
{
    std::function<ContactsWindowServices()> make;
    {
        std::lock_guard<std::mutex> lock(InstalledContacts().mutex);
        make = InstalledContacts().make;
    }
    if (!make)
    {
        klhelper::Log(L"ContactsWindowController::ShowShared: no account services installed",
                      klhelper::LogLevelWarning);
        return;
    }
    const auto window = ContactsWindowSlot().GetOrCreate([&make] { return Create(make()); });
    window->Refresh();
    window->ShowWindow();
}

void ContactsWindowController::ReleaseShared()
{
    ContactsWindowSlot().Set(nullptr);
}

void ContactsWindowController::RegisterCommandLine()
{
    klplatform::RegisterWindowCommandVerb("contacts", "(nothing after it)",
                                          [](const std::string& arguments)
                                          {
                                              if (!arguments.empty())
                                              {
                                                  return klplatform::WindowCommandAnswer{};
                                              }
                                              ShowShared();
                                              return klplatform::WindowCommandAnswer{true, ""};
                                          });
}

ContactsWindowController::ContactsWindowController(PrivateTag, ContactsWindowServices services)
    : KLWindowController(kTitle), m_services(std::move(services))
{
    Build();
}

ContactsWindowController::~ContactsWindowController()
{
    klplatform::RemoveKeyWindowObserver(m_keyObserver);
    klplatform::RemoveKeyWindowResignedObserver(m_resignedObserver);
}

void ContactsWindowController::Build()
{
    const auto& window = GetWindow();
    window->SetFrame(kContactsFrame);
    const double width = kContactsFrame.width - 2 * kDialogMargin;
    const double barBottom = kContactsFrame.height - kDialogMargin - kAccountBarHeight;
    BuildAccountBar(barBottom);

    // The table at a frame of its own, so that the pointer finds its rows.
    const double noticeBottom = kDialogMargin + kButtonRowRoom;
    const double tableBottom = noticeBottom + kNoticeHeight + kGap;
    m_table = std::make_shared<klplatform::TableView>(kTable);
    m_table->SetFrame({kDialogMargin, tableBottom, width, barBottom - kGap - tableBottom});
    m_table->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewHeightSizable);
    m_table->SetColumns({{"Name", kNameColumnWidth, klplatform::ViewAlignment::Leading},
                         {"ID", 140, klplatform::ViewAlignment::Leading},
                         {"State", 0, klplatform::ViewAlignment::Leading}});
    m_table->SetRowHeight(kRowHeight);
    m_table->SetRowPrinter(PrintedContactsRow);
    window->GetContentView()->AddSubview(m_table);

    m_noticeText = std::make_shared<klplatform::TextView>(kNotice);
    m_noticeText->SetFrame({kDialogMargin, noticeBottom, width, kNoticeHeight});
    m_noticeText->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewMaxYMargin);
    m_noticeText->SetTextColour("KLColorStausFailedColor");
    m_noticeText->SetHidden(true);
    window->GetContentView()->AddSubview(m_noticeText);

    window->SetInitialFirstResponder(m_table);
    window->Center();
}

void ContactsWindowController::Connect()
{
    const std::weak_ptr<KLWindowController> weakSelf = weak_from_this();
    SetUpLogout();
    const auto select = [weakSelf](const std::string& row)
    {
        const auto self = weakSelf.lock();
        return self && static_cast<ContactsWindowController&>(*self).SelectRow(row);
    };
    // A click in the desktop view reaches the table, the `select` line the
    // window.
    m_table->SetSelectHandler([select](const std::string& key, bool) { return select(key); });
    // The pointer over a row (`move`, or the desktop's pointer) and the key
    // window change what the rows' cells show.
    m_table->SetHoverHandler(WhileContactsWindowAlive(
        weakSelf, [](ContactsWindowController& self, const std::string& key) { self.Hover(key); }));
    const auto redraw = WhileContactsWindowAlive(
        weakSelf, [](ContactsWindowController& self, std::int64_t) { self.ShowRows(); });
    m_keyObserver = klplatform::AddKeyWindowObserver(redraw);
    m_resignedObserver = klplatform::AddKeyWindowResignedObserver(redraw);
    GetWindow()->SetSelectHandler([select](const std::string& table, const std::string& row, bool)
                                  { return table == kTable && select(row); });

    const std::weak_ptr<KLWindowController> weak = weakSelf;
    const auto action = [weak](void (ContactsWindowController::*method)())
    {
        return [weak, method]
        {
            if (const auto self = weak.lock())
            {
                (static_cast<ContactsWindowController&>(*self).*method)();
            }
        };
    };
    GetWindow()->SetButtons({{kPicture, "", true, action(&ContactsWindowController::ChoosePicture)},
                             {kChat, "", true, action(&ContactsWindowController::Chat)},
                             {kRemove, "", true, action(&ContactsWindowController::Remove)},
                             {kRename, "", true, action(&ContactsWindowController::Rename)},
                             {kAdd, "", true, action(&ContactsWindowController::Add)}});
    m_signOutOrIn->SetAction(action(&ContactsWindowController::SignOutOrIn));
    m_visibility->SetChoiceHandler(WhileContactsWindowAlive(
        weakSelf, [](ContactsWindowController& self, int index) { self.ChooseVisibility(index); }));

    m_listConnection = CBuddyClientReceive::ConnectBuddyCommandReceived(WhileContactsWindowAlive(
        weakSelf, [](ContactsWindowController& self, CBuddyClientReceive::eCmd,
                     const BuddyEventPayload&) { self.RefreshSoon(); }));
    if (const auto account = m_services.account.lock())
    {
        m_stateConnection = account->ConnectLoginStateChanged(
            WhileContactsWindowAlive(weakSelf,
                                     [](ContactsWindowController& self, Account::LoginState state)
                                     {
                                         if (state != Account::LoggedIn)
                                         {
                                             self.m_visibilityPending = false;
                                         }
                                         self.RefreshSoon();
                                     }));
        m_visibilityConnection = account->ConnectVisibilityChanged(WhileContactsWindowAlive(
            weakSelf, [](ContactsWindowController& self, Account::AccountVisibility)
            { self.RefreshSoon(); }));
    }
}

std::shared_ptr<CBListRoot> ContactsWindowController::Root() const
{
    return m_services.root ? m_services.root() : CBListRoot::GetInstance();
}

std::vector<ContactsWindowController::Row> ContactsWindowController::ReadRows(
    const CBListRoot* root) const
{
    std::vector<Row> rows;
    if (!root)
    {
        return rows;
    }
    for (const auto& group : root->GetChildren())
    {
        if (!group || group->GetType() != CBListItem::TypeGroup)
        {
            continue;
        }
        Row groupRow;
        groupRow.groupID = group->GetID();
        groupRow.key = "group-" + std::to_string(groupRow.groupID);
        groupRow.name = GroupRowText(*group);
        groupRow.label = klhelper::WStringToUtf8(group->GetName());
        rows.push_back(groupRow);
        for (const auto& entry : group->GetChildren())
        {
            Row row;
            if (!entry || !EntryCells(*entry, row.name, row.id, row.online, row.accountID))
            {
                continue;
            }
            row.label = row.name;
            if (row.accountID != 0)
            {
                row.contact = entry;
                if (const auto contact = std::dynamic_pointer_cast<BListContact>(entry))
                {
                    row.pictureBaseURL = contact->GetPictureBaseURL();
                }
            }
            row.groupID = groupRow.groupID;
            row.entryID = entry->GetID();
            row.key = "entry-" + std::to_string(row.entryID);
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

void ContactsWindowController::RefreshSoon()
{
    const auto dispatcher = m_services.dispatcher.lock();
    if (!dispatcher)
    {
        Refresh();
        return;
    }
    if (m_refreshPosted.exchange(true))
    {
        return;
    }
    const std::weak_ptr<KLWindowController> weakSelf = weak_from_this();
    dispatcher->Post(
        [weakSelf]
        {
            if (const auto self = weakSelf.lock())
            {
                auto& window = static_cast<ContactsWindowController&>(*self);
                window.m_refreshPosted = false;
                window.Refresh();
            }
        });
}

void ContactsWindowController::Refresh()
{
    const auto root = Root();
    m_rows = ReadRows(root.get());
    if (!FindRow(m_selectedKey))
    {
        m_selectedKey.clear();
    }
    if (!FindRow(m_hoveredKey))
    {
        m_hoveredKey.clear();
    }
    LoadPictures();
    ShowRows();
    RefreshAccount();
    RefreshButtons();
}

void ContactsWindowController::LoadPictures()
{
    // The first deliveries come at once; the rows are shown after.
    m_loadingPictures = true;
    std::map<std::uint32_t, std::shared_ptr<RowPicture>> pictures;
    for (const Row& row : m_rows)
    {
        if (!row.contact || pictures.count(row.accountID) != 0)
        {
            continue;
        }
        const auto kept = m_pictures.find(row.accountID);
        if (kept != m_pictures.end())
        {
            pictures.emplace(row.accountID, kept->second);
            // A new address (the contact published a new picture) is asked
            // for at once: the cache tells of changes only for addresses it
            // was asked for.
            if (kept->second->baseURL != row.pictureBaseURL)
            {
                kept->second->baseURL = row.pictureBaseURL;
                kept->second->loader->LoadAccountPictureForBuddyItem(row.contact, kRowPictureSize,
                                                                     false);
            }
            continue;
        }
        auto picture = std::make_shared<RowPicture>(weak_from_this());
        pictures.emplace(row.accountID, picture);
        picture->baseURL = row.pictureBaseURL;
        picture->loader = AccountPictureLoader::PictureLoaderWithDelegate(picture);
        // The first delivery comes at once and redraws the rows, which the
        // caller does anyway.
        picture->loader->LoadAccountPictureForBuddyItem(row.contact, kRowPictureSize, false);
    }
    m_pictures = std::move(pictures);
    m_loadingPictures = false;
}

void ContactsWindowController::ShowRows()
{
    static const CellImagePtr computer = CellImage::Named(kComputerPicture);
    static const CellImagePtr contact = CellImage::Named(kContactPicture);
    static const CellImagePtr group = CellImage::Named(kGroupPicture);
    static const CellImagePtr arrow = CellImage::Named(kArrowPicture);
    static const CellImagePtr arrowHighlight = CellImage::Named(kArrowHighlightPicture);

    std::vector<klplatform::TableRow> shown;
    shown.reserve(m_rows.size());
    for (std::size_t i = 0; i < m_rows.size(); ++i)
    {
        const Row& row = m_rows[i];
        klplatform::TableRow tableRow;
        tableRow.key = row.key;
        ImageAndTextCell cell;
        cell.SetTitle(row.label);
        cell.SetMouseOverImage(arrow);
        cell.SetMouseOverHighlightImage(arrowHighlight);
        if (row.entryID == 0)
        {
            tableRow.cells = {row.name};
            cell.SetGroupImage(group);
            cell.SetGroupHighlightImage(group);
        }
        else
        {
            tableRow.cells = {row.name, row.id, row.online ? kRowOnline : kRowOffline};
            tableRow.cellPictures = {"", "", row.online ? kOnlineLight : kOfflineLight};
            CellImagePtr picture = row.accountID != 0 ? contact : computer;
            const auto loaded = m_pictures.find(row.accountID);
            if (row.accountID != 0 && loaded != m_pictures.end() && loaded->second->GetImage())
            {
                picture = loaded->second->GetImage();
            }
            cell.SetBuddyImage(picture);
            cell.SetHighlightBuddyImage(picture);
        }
        tableRow.selected = row.key == m_selectedKey;
        cell.SetHighlighted(tableRow.selected);
        cell.SetMouseOver(row.key == m_hoveredKey);
        klplatform::WindowFrame frame;
        if (m_table->RowFrame(i, frame))
        {
            frame.width = kNameColumnWidth;
            tableRow.cell = cell.DrawWithFrame(frame, *m_table);
        }
        shown.push_back(std::move(tableRow));
    }
    m_table->SetRows(std::move(shown));
}

void ContactsWindowController::Hover(const std::string& key)
{
    // Also along one row: the pop-up square is stroked under the pointer.
    m_hoveredKey = key;
    ShowRows();
}

const ContactsWindowController::Row* ContactsWindowController::FindRow(
    const std::string& keyOrNumber) const
{
    if (keyOrNumber.empty())
    {
        return nullptr;
    }
    std::size_t number = 0;
    if (ParseRowNumber(keyOrNumber, number))
    {
        return number >= 1 && number <= m_rows.size() ? &m_rows[number - 1] : nullptr;
    }
    for (const Row& row : m_rows)
    {
        if (row.key == keyOrNumber)
        {
            return &row;
        }
    }
    return nullptr;
}

const ContactsWindowController::Row* ContactsWindowController::SelectedRow() const
{
    return FindRow(m_selectedKey);
}

bool ContactsWindowController::SelectRow(const std::string& keyOrNumber)
{
    const Row* row = FindRow(keyOrNumber);
    if (!row)
    {
        return false;
    }
    m_selectedKey = row->key;
    Refresh();
    return true;
}

std::string ContactsWindowController::ListUnavailableReason() const
{
    const auto account = m_services.account.lock();
    if (!account)
    {
        return "no account in this program";
    }
    if (account->GetLoginState() != Account::LoggedIn)
    {
        return "not signed in";
    }
    if (!Root())
    {
        return "no contact list";
    }
    return {};
}

void ContactsWindowController::RefreshButtons()
{
    const std::string listReason = ListUnavailableReason();
    const Row* selected = SelectedRow();
    const std::string entryReason = !listReason.empty() ? listReason
                                    : !selected         ? "nothing selected"
                                    : selected->entryID == 0
                                        ? "a group is selected: select a contact or computer"
                                        : "";
    std::string addReason = listReason;
    if (addReason.empty())
    {
        const auto root = Root();
        if (root && root->IsUpgrading())
        {
            addReason = "the contact list is being upgraded";
        }
    }
    const auto& window = GetWindow();
    window->SetButtonUnavailable(kAdd, addReason);
    window->SetButtonUnavailable(kRemove, entryReason);
    window->SetButtonUnavailable(kRename, entryReason);
    window->SetButtonUnavailable(kChat, ChatUnavailableReason());
    window->SetButtonUnavailable(kPicture, PictureUnavailableReason());
}

void ContactsWindowController::Notify(std::string notice, bool success)
{
    m_noticeText->SetText(std::move(notice));
    m_noticeText->SetTextColour(success ? "KLColorStausOKColor" : "KLColorStausFailedColor");
    m_noticeText->SetHidden(m_noticeText->GetText().empty());
}

void ContactsWindowController::WindowWillClose()
{
    if (m_sheet && m_sheet->IsVisible())
    {
        m_sheet->CloseDialogCancel();
    }
}

}  // namespace klgui
