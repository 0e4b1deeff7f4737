#include "gui/edition/mainwindow/MainWindowPHController.h"

#include <any>
#include <cstdio>
#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"

#include "core/logging/Logging.h"

#include "gui/edition/CProcessBuddyCPH.h"
#include "gui/edition/CustomModuleProperties.h"
#include "gui/edition/ServerGUIInterface.h"

#include "gui/edition/mainwindow/MainWindowChatPane.h"
#include "gui/edition/mainwindow/MainWindowPHShared.h"
#include "gui/edition/mainwindow/MainWindowViews.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"

#include "gui/preferences/PreferenceController.h"

#include "platform/application/windows/views/ControlViews.h"

namespace
{
using klgui::mainwindowph::Defaults;
using klgui::mainwindowph::kIsLoggedInKey;
using klgui::mainwindowph::kPartnerAccountIdKey;
using klgui::mainwindowph::kUsernameOfSessionKey;
using klgui::mainwindowph::Utf8;

using klplatform::StackAxis;
using klplatform::TextStyle;
using klplatform::ViewAlignment;
using Base = klgui::MainWindowControllerBase;

// The module box above the base's part of the window (points): its inner
// margin, the logo's size, the explanation's height (about three lines) and
// the height of each row of the instant-support content.
constexpr double kBoxPadding = 16;
constexpr double kLogoSize = 48;
constexpr double kExplanationHeight = 54;
constexpr double kContentRowHeight = 28;
constexpr double kRowSpacing = 8;
constexpr double kPreferencesButtonSize = 24;

// A colour as the window prints it: its name, or "#RRGGBB" for one made
// from a configured value.
std::string ColourText(const std::optional<klgui::Color>& color)
{
    if (!color)
    {
        return "none";
    }
    if (!color->name.empty())
    {
        return color->name;
    }
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", color->red, color->green, color->blue);
    return text;
}

std::string ColourName(const std::optional<klgui::Color>& color)
{
    return color ? ColourText(color) : std::string();
}

// The running program's hooks wherever the caller (a test) gave none.
void FillMissingHooks(MainWindowPHController::Hooks& hooks)
{
    if (!hooks.post)
    {
        hooks.post = [](std::function<void()> work)
        {
            if (const auto mainThread = GetMainThreadCall())
            {
                mainThread->Post(work);
                return;
            }
            work();
        };
    }
    if (!hooks.startTemporaryContact)
    {
        hooks.startTemporaryContact = [] { klgui::CProcessBuddyCPH::Start(); };
    }
    if (!hooks.startSession)
    {
        hooks.startSession = [](const std::wstring& code, bool showWaitingRoom,
                                std::optional<klgui::InterfaceError>* error)
        {
            return ServerGUIInterface::SharedInstance()->StartInstantSupportSession(
                code, std::nullopt, showWaitingRoom, error);
        };
    }
    if (!hooks.showErrorModally)
    {
        hooks.showErrorModally = [](const klgui::InterfaceError& error)
        {
            klhelper::Log(
                L"MainWindowPHController: " + error.description + L": " + error.recoverySuggestion,
                klhelper::LogLevelError);
            // An error without texts still says what failed.
            const auto box = std::make_shared<klgui::CMessageBoxImpl>();
            box->SetTitle(error.description.empty()
                              ? TranslateStringID(L"IDS_INSTANTSUPPORT_CAPTION")
                              : error.description);
            box->SetMessage(
                error.recoverySuggestion.empty()
                    ? TranslateStringID(L"IDS_CPH_REQUEST_INSTANTSUPPORT_SESSION_FAILED")
                    : error.recoverySuggestion);
            box->ShowModal();
        };
    }
}

// A caption before a value in the module box, in the box's text colour.
std::shared_ptr<klplatform::TextView> BoxCaption(const std::string& text, const std::string& colour)
{
    auto caption = klgui::MakeCaption(text, TextStyle::Caption);
    caption->SetTextColour(colour);
    return caption;
}

// The top of the module box: the logo with the title, then the explanation.
void AddTitleAndExplanation(klplatform::StackView& column, const CustomModuleProperties& properties,
                            const std::string& textColour)
{
    auto titleRow = std::make_shared<klplatform::StackView>(StackAxis::Horizontal, 12);
    const std::string logo = properties.LogoImage().name;
    if (!logo.empty())
    {
        titleRow->AddArranged(
            std::make_shared<klplatform::ImageView>("", logo, kLogoSize, kLogoSize),
            ViewAlignment::Centre);
    }
    auto title = std::make_shared<klplatform::TextView>("Title", Utf8(properties.TitleText()),
                                                        TextStyle::Title);
    title->SetTextColour(textColour);
    titleRow->AddArranged(title, ViewAlignment::Centre);
    column.AddArranged(titleRow, ViewAlignment::Fill);
    auto explanation = std::make_shared<klplatform::TextView>(
        "Explanation", Utf8(properties.DescriptionText()), TextStyle::Body);
    explanation->SetTextColour(textColour);
    explanation->SetWraps(true);
    column.AddArranged(explanation, ViewAlignment::Fill);
}

// The row that shows the session code the supporter asks for.
std::shared_ptr<klplatform::StackView> SessionCodeRow(const CustomModuleProperties& properties,
                                                      const std::string& textColour)
{
    auto codeRow = std::make_shared<klplatform::StackView>(StackAxis::Horizontal, 8);
    codeRow->AddArranged(BoxCaption("Session code", textColour), ViewAlignment::Centre);
    auto code = std::make_shared<klplatform::TextView>(
        "Session code", Utf8(properties.InstantSupportId()), TextStyle::Headline);
    code->SetTextColour(textColour);
    code->SetSelectable(true);
    codeRow->AddArranged(code, ViewAlignment::Centre);
    return codeRow;
}
}  // namespace

MainWindowPHController::MainWindowPHController(std::function<void()> shutdown, Hooks hooks)
    : MainWindowControllerBase("Kolmarinth"),
      m_shutdown(std::move(shutdown)),
      m_hooks(std::move(hooks)),
      m_chatPane(klgui::MainWindowChatPane::Create(Base::kWindowWidth, kChatViewHeight))
{
    SetPasswordContextMenu(
        std::vector<std::string>{"Generate new random password", "Deactivate random password",
                                 "Copy random password to clipboard", "Set predefined password"});
    FillMissingHooks(m_hooks);

    // Closing the window ends the program.
    GetWindow()->SetCloseHandler(
        [alive = std::weak_ptr<bool>(m_alive), this]
        {
            if (alive.lock())
            {
                CloseWindow();
            }
        });

    // The three reactions run at once with the values stored now, in this
    // order: a partner account already configured signs in before the window
    // is loaded.
    ObserveDefault(kPartnerAccountIdKey, &MainWindowPHController::PartnerAccountDidChange);
    ObserveDefault(kIsLoggedInKey, &MainWindowPHController::LoggedInDidChange);
    ObserveDefault(kUsernameOfSessionKey, &MainWindowPHController::SessionNameDidChange);
    ObserveNotifications();
}

void MainWindowPHController::ObserveNotifications()
{
    klgui::NotificationCenter& center = klgui::NotificationCenter::DefaultCenter();
    const std::weak_ptr<bool> alive = m_alive;
    const Poster post = MainThreadPoster();
    const auto onMain = [this, alive, post](void (MainWindowPHController::*handler)())
    {
        return [this, alive, post, handler](const klgui::Notification&)
        {
            post(
                [this, alive, post, handler]
                {
                    if (alive.lock())
                    {
                        (this->*handler)();
                    }
                });
        };
    };
    m_notificationObservers.push_back(
        center.AddObserver(kEnableChatNotification, onMain(&MainWindowPHController::EnableChat)));
    m_notificationObservers.push_back(
        center.AddObserver(kDisableChatNotification, onMain(&MainWindowPHController::DisableChat)));
    m_notificationObservers.push_back(
        center.AddObserver(kInstantSupportChangedNotification,
                           [this, alive, post](const klgui::Notification& notification)
                           {
                               post(
                                   [this, alive, post, notification]
                                   {
                                       if (alive.lock())
                                       {
                                           InstantSupportDidChange(notification);
                                       }
                                   });
                           }));
}

MainWindowPHController::~MainWindowPHController()
{
    m_alive.reset();
    ShutdownLogin();
    for (const auto& observer : m_defaultsObservers)
    {
        Defaults()->RemoveObserver(observer.first, observer.second);
    }
    for (const auto id : m_notificationObservers)
    {
        klgui::NotificationCenter::DefaultCenter().RemoveObserver(id);
    }
}

MainWindowPHController::Poster MainWindowPHController::MainThreadPoster() const
{
    return [post = m_hooks.post, alive = std::weak_ptr<bool>(m_alive)](std::function<void()> work)
    {
        post(
            [alive, work]
            {
                if (alive.lock())
                {
                    work();
                }
            });
    };
}

void MainWindowPHController::ObserveDefault(const std::wstring& key,
                                            void (MainWindowPHController::*reaction)())
{
    const std::weak_ptr<bool> alive = m_alive;
    const Poster post = MainThreadPoster();
    const auto token = Defaults()->AddObserver(key,
                                               [this, alive, post, reaction](const std::wstring&)
                                               {
                                                   post(
                                                       [this, alive, post, reaction]
                                                       {
                                                           if (alive.lock())
                                                           {
                                                               (this->*reaction)();
                                                           }
                                                       });
                                               });
    m_defaultsObservers.emplace_back(token, key);
    (this->*reaction)();
}

void MainWindowPHController::AwakeFromNib()
{
    MainWindowControllerBase::AwakeFromNib();
    const auto properties = CustomModuleProperties::SharedProperties();
    const bool customised = CustomModuleProperties::HasCustomProperties();
    properties->SetIDRunnerArrowColor(klgui::KLColor::ColorWithName("KLColorIdRunnerTextColor"));

    if (!properties->IsInstantSupport())
    {
        m_contentView = ContentView::Explanation;
    }
    else if (!properties->IsServiceQueue())
    {
        m_contentView = ContentView::InstantSupport;
    }
    else if (!properties->IsInstantSupportDescriptionShown())
    {
        m_contentView = ContentView::InstantSupportWithName;
    }
    else
    {
        m_contentView = ContentView::InstantSupportWithNameAndDescription;
    }
    // The window's views are built once, however often it is loaded.
    if (!m_moduleBox)
    {
        ShowContentView();
        ShowHeader();
    }

    // A prescribed password cannot be changed from the password field.
    if (customised && !properties->Password().empty())
    {
        SetPasswordContextMenu(std::nullopt);
    }
}

void MainWindowPHController::ShowContentView()
{
    const std::shared_ptr<klplatform::HeadlessWindow>& window = GetWindow();
    const auto properties = CustomModuleProperties::SharedProperties();
    const std::string textColour = ColourName(properties->HeaderTextColor());

    // The box's content from the top: the logo with the title, the
    // explanation, then the rows of the instant-support view chosen.
    auto column = std::make_shared<klplatform::StackView>(StackAxis::Vertical, kRowSpacing);
    AddTitleAndExplanation(*column, *properties, textColour);

    int rows = 0;
    if (m_contentView != ContentView::Explanation)
    {
        column->AddArranged(SessionCodeRow(*properties, textColour), ViewAlignment::Fill);
        ++rows;
    }
    const bool withName = m_contentView == ContentView::InstantSupportWithName ||
                          m_contentView == ContentView::InstantSupportWithNameAndDescription;
    if (withName)
    {
        m_nameField = MakeNameField();
        column->AddArranged(m_nameField, ViewAlignment::Fill);
        ++rows;
    }
    if (m_contentView == ContentView::InstantSupportWithNameAndDescription)
    {
        m_descriptionField = MakeDescriptionField();
        column->AddArranged(m_descriptionField, ViewAlignment::Fill);
        ++rows;
    }

    const double inner =
        kLogoSize + kRowSpacing + kExplanationHeight + rows * (kRowSpacing + kContentRowHeight);
    const double boxHeight = inner + 2 * kBoxPadding;
    m_moduleBox = std::make_shared<klgui::ModuleBoxView>("Header box");
    m_moduleBox->SetFrame({0, Base::kReachabilityHeight, Base::kWindowWidth, boxHeight});
    m_moduleBox->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewMinYMargin);
    // The preferences button sits in the box's top right corner.
    column->SetFrame({kBoxPadding, kBoxPadding,
                      Base::kWindowWidth - 3 * kBoxPadding - kPreferencesButtonSize, inner});
    column->SetAutoresizingMask(klplatform::kViewWidthSizable);
    m_moduleBox->AddSubview(column);
    window->GetContentView()->AddSubview(m_moduleBox);

    klplatform::WindowFrame frame = window->GetFrame();
    frame.width = Base::kWindowWidth;
    frame.height = Base::kReachabilityHeight + boxHeight;
    window->SetFrame(frame);
    window->Center();

    if (m_nameField)
    {
        window->SetInitialFirstResponder(m_nameField);
    }
    if (m_contentView == ContentView::Explanation || m_contentView == ContentView::InstantSupport)
    {
        return;
    }
    // Return sends the name (and description); Connect stays a click away.
    klplatform::HeadlessWindow::Button connect = PartnerConnectButton();
    connect.keyEquivalent.clear();
    window->SetButtons({connect, SendButton()});
}

std::shared_ptr<klplatform::EditableFieldView> MainWindowPHController::MakeNameField()
{
    const std::weak_ptr<bool> alive = m_alive;
    const Poster post = MainThreadPoster();
    auto field = std::make_shared<klplatform::EditableFieldView>("Name");
    field->SetLabel("Your name");
    field->SetText(Utf8(InstantSupportName()));
    field->SetEditHandler(
        [this, alive, post](const std::string& text)
        {
            post(
                [this, alive, text]
                {
                    if (alive.lock())
                    {
                        SetInstantSupportName(klhelper::Utf8ToWString(text));
                    }
                });
        });
    return field;
}

std::shared_ptr<klplatform::EditableFieldView> MainWindowPHController::MakeDescriptionField()
{
    const std::weak_ptr<bool> alive = m_alive;
    const Poster post = MainThreadPoster();
    auto field = std::make_shared<klplatform::EditableFieldView>("Problem description");
    field->SetLabel("Your problem");
    field->SetPlaceholder("What can we help you with?");
    field->SetText(Utf8(m_instantSupportDescription));
    field->SetEditHandler(
        [this, alive, post](const std::string& text)
        {
            post(
                [this, alive, text]
                {
                    if (alive.lock())
                    {
                        m_instantSupportDescription = klhelper::Utf8ToWString(text);
                    }
                });
        });
    return field;
}

klplatform::HeadlessWindow::Button MainWindowPHController::SendButton()
{
    const std::weak_ptr<bool> alive = m_alive;
    const Poster post = MainThreadPoster();
    return klplatform::HeadlessWindow::Button{"Send", "\r", true,
                                              [this, alive, post]
                                              {
                                                  post(
                                                      [this, alive]
                                                      {
                                                          if (alive.lock())
                                                          {
                                                              UpdateInfo();
                                                          }
                                                      });
                                              }};
}

void MainWindowPHController::ShowHeader()
{
    // The box's colours and its preferences button follow the module: a
    // customised module has its own.
    const auto properties = CustomModuleProperties::SharedProperties();
    m_moduleBox->SetColours(ColourText(properties->HeaderBoxBackgroundColor()),
                            ColourText(properties->HeaderBoxBorderColor()));

    const std::string picture = properties->HeaderButtonImage().name;
    auto preferences = std::make_shared<klplatform::ImageButtonView>(
        "Preferences button", klplatform::PictureStates{picture, picture + "_mouseover", "", ""},
        "Options");
    preferences->SetAction([] { PreferenceController::SharedInstance()->Show(); });
    const klplatform::WindowFrame box = m_moduleBox->GetFrame();
    preferences->SetFrame({box.width - kBoxPadding - kPreferencesButtonSize,
                           box.y + box.height - kBoxPadding - kPreferencesButtonSize,
                           kPreferencesButtonSize, kPreferencesButtonSize});
    preferences->SetAutoresizingMask(klplatform::kViewMinXMargin | klplatform::kViewMinYMargin);
    const auto content = GetWindow()->GetContentView();
    content->AddSubview(preferences);

    // The chat pane lies below everything once it opens.
    const auto& pane = m_chatPane->GetView();
    pane->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewMaxYMargin);
    content->AddSubview(pane);
}

void MainWindowPHController::LayOutChatPane(bool open)
{
    const auto& pane = m_chatPane->GetView();
    if (!pane->GetSuperview() || pane->IsHidden() != open)
    {
        return;
    }
    const double shift = open ? kChatViewHeight : -kChatViewHeight;
    const std::shared_ptr<klplatform::HeadlessWindow>& window = GetWindow();
    for (const auto& view : window->GetContentView()->GetSubviews())
    {
        if (view != pane)
        {
            const klplatform::WindowFrame frame = view->GetFrame();
            view->SetFrameOrigin(frame.x, frame.y + shift);
        }
    }
    // The window's buttons sit beside the partner's fields and move with them.
    window->SetButtonsFrame(PartnerButtonsFrame(open ? kChatViewHeight : 0),
                            klplatform::kViewMinXMargin);
    klplatform::WindowFrame frame = window->GetFrame();
    frame.height += shift;
    frame.y -= shift;
    window->SetFrame(frame);
    pane->SetHidden(!open);
}

void MainWindowPHController::CloseWindow()
{
    if (m_shutdown)
    {
        m_shutdown();
    }
}

void MainWindowPHController::UpdateInfo()
{
    SendInstantSupportData(
        CustomModuleProperties::SharedProperties()->IsInstantSupportDescriptionShown());
}

const std::shared_ptr<klgui::ChatViewController>& MainWindowPHController::GetChatViewController()
    const
{
    return m_chatPane->GetChatViewController();
}

void MainWindowPHController::EnableChat()
{
    // Without a partner account no chat would run in the pane: it stays
    // closed rather than show a chat that sends nowhere.
    if (!m_chatPane->IsRegistered())
    {
        klhelper::Log(
            L"MainWindowPHController: the module names no partner account, the chat "
            L"pane stays closed",
            klhelper::LogLevelInfo);
        return;
    }
    if (!m_chatPaneOpen)
    {
        if (m_hooks.chat)
        {
            m_hooks.chat->StartCustomModuleChatWithWindowNumber(WindowNumber());
        }
        else
        {
            klhelper::Log(L"MainWindowPHController: no chat processor, the chat is not started",
                          klhelper::LogLevelWarning);
        }
    }
    // Opening again only repeats the animation.
    m_chatPaneOpen = true;
    m_chatPaneHeight = kChatViewHeight;
    LayOutChatPane(true);
}

void MainWindowPHController::DisableChat()
{
    if (m_hooks.chat)
    {
        m_hooks.chat->CloseAllChats(true);
    }
    m_chatPaneOpen = false;
    m_chatPaneHeight = kClosedChatPaneHeight;
    LayOutChatPane(false);
}
