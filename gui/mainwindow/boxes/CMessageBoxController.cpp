#include "gui/mainwindow/boxes/CMessageBoxController.h"

#include <algorithm>
#include <cmath>

#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/boxes/MessageBoxContent.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "gui/mainwindow/boxes/MessageBoxMediator.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "platform/application/desktop/DesktopRecorders.h"
#include "platform/application/loop/Application.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{
namespace
{

// The buttons from right to left: default, other, alternate, miscellaneous.
constexpr int kRightToLeft[] = {0, 2, 1, 3};

// The icon kinds of a box (CMessageBoxImpl::SetIcon).
constexpr int kInformationIcon = 1;
constexpr int kCriticalIcon = 2;
constexpr int kWarningIcon = 3;
// The rows of the check boxes between the text and the button row.
constexpr double kCheckBoxHeight = 20;
constexpr double kCheckBoxTop = 80;

double ButtonWidth(const std::wstring& title)
{
    return std::max(
        CMessageBoxController::kMinimumButtonWidth,
        klplatform::TextMetrics::Measure(title, 0).first + CMessageBoxController::kButtonPadding);
}

}  // namespace

CMessageBoxController::CMessageBoxController(std::shared_ptr<MessageBoxContent> content)
    : m_content(std::move(content))
{
}

CMessageBoxController::~CMessageBoxController() = default;

std::string CMessageBoxController::PictureForIconKind(int iconKind)
{
    switch (iconKind)
    {
        case kCriticalIcon:
            return "messagebox_critical";
        case kWarningIcon:
            return "messagebox_warning";
        case kInformationIcon:
        default:
            // The application's icon and an account's picture (which this
            // build cannot load) show as information too.
            return "messagebox_information";
    }
}

std::wstring CMessageBoxController::WindowTitle(const MessageBoxContent& content)
{
    const std::wstring caption = content.GetTitle();
    if (!caption.empty() && caption != TranslateStringID(L"IDS_KOLMARINTH_TITLE"))
    {
        return caption;
    }
    switch (content.GetIconKind())
    {
        case kCriticalIcon:
            return TranslateStringID(L"IDS_ERROR");
        case kWarningIcon:
            return TranslateStringID(L"IDS_WARNING");
        default:
            break;
    }
    // A second button makes the box a question.
    return TranslateStringID(content.GetButtonTitle(1) || content.GetButtonTitle(2)
                                 ? L"IDS_CONFIRMATION"
                                 : L"IDS_INFORMATION");
}

int CMessageBoxController::WindowNumber() const
{
    return m_window ? static_cast<int>(m_window->GetNumber()) : 0;
}

void CMessageBoxController::LoadWindow()
{
    if (m_window)
    {
        return;
    }
    m_window = klplatform::HeadlessWindow::Create(klhelper::WStringToUtf8(WindowTitle(*m_content)));
    m_window->SetFrame(
        {0, 0, kNarrowWindowWidth, kTextBottom + kMinimumTextHeight + kTextTopMargin});
    m_textFrame = {kTextLeft, kTextBottom, kMinimumTextWidth, kMinimumTextHeight};
    BuildViews();
    StartTimer();
    RefreshWindow();
    if (m_content->IsBlockedForRemoteInput())
    {
        MessageBoxMediator::BlockRemoteInput(WindowNumber());
    }
    LayoutWindow();
}

void CMessageBoxController::BuildViews()
{
    const auto content = m_window->GetContentView();
    m_icon = std::make_shared<klplatform::ImageView>(
        "", PictureForIconKind(m_content->GetIconKind()), kIconSize, kIconSize);
    content->AddSubview(m_icon);
    m_accountPicture = std::make_shared<klplatform::PixelPictureView>();
    m_accountPicture->SetHidden(true);
    content->AddSubview(m_accountPicture);
    ShowPicture();
    m_message = std::make_shared<klplatform::TextView>("Message");
    m_message->SetWraps(true);
    m_message->SetSelectable(true);
    content->AddSubview(m_message);
    std::weak_ptr<MessageBoxContent> weakContent = m_content;
    if (!m_content->IsSuppressionHidden())
    {
        m_suppression = std::make_shared<klplatform::CheckBoxView>(
            "Do not show again", klhelper::WStringToUtf8(m_content->GetSuppressionButtonTitle()));
        m_suppression->SetToggleHandler(
            [weakContent](bool checked)
            {
                if (const auto boxContent = weakContent.lock())
                {
                    boxContent->SetSuppressionState(checked ? 1 : 0);
                }
            });
        content->AddSubview(m_suppression);
    }
    if (!m_content->GetAdditionalCheckButtonTitle().empty())
    {
        m_option = std::make_shared<klplatform::CheckBoxView>(
            "Option", klhelper::WStringToUtf8(m_content->GetAdditionalCheckButtonTitle()));
        m_option->SetToggleHandler(
            [weakContent](bool checked)
            {
                if (const auto boxContent = weakContent.lock())
                {
                    boxContent->SetAdditionalCheckButtonState(checked ? 1 : 0);
                }
            });
        content->AddSubview(m_option);
    }
}

void CMessageBoxController::PlaceViews()
{
    const double top = m_textFrame.y + m_textFrame.height;
    m_icon->SetFrame({kIconLeft, top - kIconSize, kIconSize, kIconSize});
    m_accountPicture->SetFrame({kIconLeft, top - kIconSize, kIconSize, kIconSize});
    m_message->SetFrame(m_textFrame);
    // The check boxes below the text, one row each, above the buttons.
    double y = kCheckBoxTop - kCheckBoxHeight;
    for (const auto& box : {m_suppression, m_option})
    {
        if (box)
        {
            box->SetFrame({m_textFrame.x, y, m_textFrame.width, kCheckBoxHeight});
            y -= kCheckBoxHeight + 4;
        }
    }
}

void CMessageBoxController::RefreshWindow()
{
    const int focus = m_content->GetFocusButton();
    const int cancel = m_content->GetCancelButton();
    std::vector<klplatform::HeadlessWindow::Button> buttons;
    std::weak_ptr<CMessageBoxController> weakSelf = weak_from_this();
    // Printed from left to right.
    for (auto at = std::rbegin(kRightToLeft); at != std::rend(kRightToLeft); ++at)
    {
        const int number = *at;
        const auto title = m_content->GetButtonTitle(number);
        if (!title)
        {
            continue;
        }
        std::string key;
        if (number == focus)
        {
            key = "\r";
        }
        else if (number == cancel)
        {
            key = "\x1b";
        }
        buttons.push_back({klhelper::WStringToUtf8(*title), key, true,
                           [weakSelf, number]
                           {
                               if (const auto self = weakSelf.lock())
                               {
                                   self->ButtonClicked(number);
                               }
                           }});
    }
    m_message->SetText(klhelper::WStringToUtf8(m_content->GetMessage()));
    if (m_suppression)
    {
        m_suppression->SetChecked(m_content->GetSuppressionState() == 1);
    }
    if (m_option)
    {
        m_option->SetChecked(m_content->GetAdditionalCheckButtonState() == 1);
    }
    m_window->SetButtons(std::move(buttons));
}

void CMessageBoxController::ShowPicture()
{
    if (!m_accountPicture)
    {
        return;
    }
    const auto picture = m_content->GetAccountPicture();
    if (picture)
    {
        m_accountPicture->SetPicture(picture->account, picture->placeholder, picture->pixels);
    }
    m_icon->SetHidden(picture.has_value());
    m_accountPicture->SetHidden(!picture.has_value());
}

void CMessageBoxController::StartTimer()
{
    if (m_content->GetTimerSeconds() == 0)
    {
        return;
    }
    m_timerElapsedSeconds = 0;
    m_content->SetTitleOfTimerButtonWithRemainingSeconds(
        static_cast<long>(m_content->GetTimerSeconds()));
    ArmTimer();
}

void CMessageBoxController::ArmTimer()
{
    std::weak_ptr<CMessageBoxController> weakSelf = weak_from_this();
    m_timer = MessageBoxEnvironment::Get().timers->Start(std::chrono::seconds(1),
                                                         [weakSelf]
                                                         {
                                                             if (const auto self = weakSelf.lock())
                                                             {
                                                                 self->TimerFired();
                                                             }
                                                         });
}

void CMessageBoxController::TimerFired()
{
    if (m_content->IsClosing())
    {
        return;
    }
    ++m_timerElapsedSeconds;
    const long remaining = static_cast<long>(m_content->GetTimerSeconds()) - m_timerElapsedSeconds;
    m_content->SetTitleOfTimerButtonWithRemainingSeconds(remaining);
    RefreshWindow();
    if (remaining >= 0)
    {
        ArmTimer();
        return;
    }
    // The tick after the one that showed 0: the box answers on its own.
    const int button = m_content->GetTimerButton();
    m_content->RunButtonCallback(button);
    CloseWindow(button);
}

void CMessageBoxController::ButtonClicked(int button)
{
    m_content->RunButtonCallback(button);
    CloseWindow(button);
}

void CMessageBoxController::CloseWindow(int button)
{
    if (!m_content->MarkClosing())
    {
        return;
    }
    // Kept alive until the end: the content drops its reference below.
    const auto self = shared_from_this();
    if (m_content->IsBlockedForRemoteInput())
    {
        MessageBoxMediator::UnblockRemoteInput(WindowNumber());
    }
    m_timer.reset();
    // The window never reports a time-out, also after its count-down.
    m_content->RunResultCallback(button, false);
    m_content->CleanUpCallbacks();
    if (m_modal)
    {
        m_modalResult = button;
    }
    if (m_window)
    {
        m_window->SetSheetParent(0);
        m_window->Hide();
    }
    m_content->MessageBoxWasClosed();
}

void CMessageBoxController::ShowMessageBoxNonBlocking()
{
    klplatform::Application::Instance().RequestUserAttention();
    m_content->SetWantsModal(false);
    klplatform::SoundRecorder::Instance().Play(m_content->GetSoundName());
    LoadWindow();
    m_window->Show();
    m_window->SetLevel(kFloatingWindowLevel);
}

int CMessageBoxController::RunModal()
{
    m_modal = true;
    const auto self = shared_from_this();
    klplatform::MainLoop* loop = MessageBoxEnvironment::Get().loop;
    if (!m_modalResult && !loop->RunUntil([this] { return m_modalResult.has_value(); }))
    {
        // The loop stopped (the program ends) or it cannot run here.
        klhelper::Log(L"CMessageBoxController: the modal run ended without an answer",
                      klhelper::LogLevelWarning);
        CloseWindow(-1);
        m_modalResult = m_modalResult.value_or(-1);
    }
    return *m_modalResult;
}

int CMessageBoxController::ShowMessageBoxModal()
{
    klplatform::Application::Instance().RequestUserAttention();
    m_content->SetWantsModal(true);
    klplatform::SoundRecorder::Instance().Play(m_content->GetSoundName());
    LoadWindow();
    m_window->Show();
    return RunModal();
}

void CMessageBoxController::ShowMessageBoxAsSheetNonBlocking(std::int64_t parentWindow)
{
    if (parentWindow == 0)
    {
        ShowMessageBoxNonBlocking();
        return;
    }
    m_content->SetWantsModal(false);
    klplatform::SoundRecorder::Instance().Play(m_content->GetSoundName());
    LoadWindow();
    if (const auto parent = klplatform::HeadlessWindow::Find(std::to_string(parentWindow)))
    {
        if (!parent->IsVisible())
        {
            parent->Show();
        }
    }
    m_window->SetSheetParent(parentWindow);
    m_window->Show();
}

int CMessageBoxController::ShowMessageBoxModalSheet(std::int64_t parentWindow)
{
    m_content->SetWantsModal(true);
    klplatform::SoundRecorder::Instance().Play(m_content->GetSoundName());
    LoadWindow();
    m_window->SetSheetParent(parentWindow);
    m_window->Show();
    return RunModal();
}

double CMessageBoxController::LayoutButtons() const
{
    double edge = kFirstRightEdge;
    for (const int number : kRightToLeft)
    {
        if (const auto title = m_content->GetButtonTitle(number))
        {
            edge += ButtonWidth(*title);
        }
    }
    return edge;
}

void CMessageBoxController::LayoutText(double minimumWidth)
{
    const std::wstring message = m_content->GetMessage();
    const double bound = std::max(minimumWidth, kMinimumTextWidth);
    auto measured = klplatform::TextMetrics::Measure(message, bound);
    if (message.find(L'\n') != std::wstring::npos || message.find(L'\r') != std::wstring::npos)
    {
        const auto natural = klplatform::TextMetrics::Measure(message, 0);
        if (natural.first < kNaturalWidthLimit)
        {
            measured = natural;
        }
    }
    const double height = std::max(measured.second, kMinimumTextHeight);
    const double width = std::max(minimumWidth, measured.first);
    // Same left side and top as before.
    const double top = m_textFrame.y + m_textFrame.height;
    m_textFrame = {std::floor(m_textFrame.x), std::floor(top - height), std::ceil(width),
                   std::ceil(height)};
}

void CMessageBoxController::LayoutWindow()
{
    LayoutText(LayoutButtons() - kFirstRightEdge);
    auto frame = m_window->GetFrame();
    const double change = kTextBottom - m_textFrame.y;
    frame.height += change;
    frame.y -= change;
    m_textFrame.y += change;
    frame.width = m_textFrame.width < kMinimumTextWidth ? kNarrowWindowWidth
                                                        : m_textFrame.width + kWindowMargin;
    m_window->SetFrame(frame);
    m_window->Center();
    PlaceViews();
}

}  // namespace klgui
