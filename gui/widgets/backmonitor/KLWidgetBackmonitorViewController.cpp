/*
 * Builds the back-monitor box and keeps it current: the scaled picture, a pop-up of monitors, two
 * buttons and three status lines. Clicks go to the mediator or into the user settings, and the two
 * buttons change their look only when the session state setting does. Setting and monitor changes
 * are posted to the main thread with the controller held weakly. m_popupTags ties the pop-up's
 * rows to monitor numbers and is rebuilt with them, while m_quality is the working copy of the
 * quality record. A new picture size ends in UpdateWidgetSize, which derives the picture and box
 * heights from the width.
 */
#include "gui/widgets/backmonitor/KLWidgetBackmonitorViewController.h"

#include <boost/signals2/connection.hpp>

#include <cmath>
#include <limits>
#include <utility>

#include "app/events/NotificationCenter.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/selection/ApplicationSelection.h"
#include "gui/widgets/backmonitor/BackMonitorPicture.h"
#include "gui/widgets/backmonitor/BackMonitorServices.h"
#include "gui/widgets/backmonitor/CKLWidgetBackmonitorMac.h"
#include "gui/widgets/backmonitor/KLWidgetBackMonitorMediator.h"
#include "gui/widgets/base/WidgetMainThread.h"
#include "gui/widgets/control/KLWidgetMenuItem.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/ISettings.h"

namespace klgui
{
namespace
{

// Sizes that differ by less than this count as equal, so that rounding in floating point does not
// set off another layout.
constexpr double kSizeEpsilon = 1.1920929e-7;

// The quality modes of the record: 0 automatic, 1 best quality, 2 best
// speed, 3 custom.
const wchar_t* QualityModeTitle(std::uint32_t mode)
{
    switch (mode)
    {
        case 0:
            return L"IDS_SERVER_TB_QTY_AUTO";
        case 1:
            return L"IDS_SERVER_TB_QTY_QUALITY";
        case 2:
            return L"IDS_SERVER_TB_QTY_SPEED";
        case 3:
            return L"IDS_SERVER_TB_QTY_CUSTOM";
        default:
            // Null lets RefreshLines show an unknown mode as its number.
            return nullptr;
    }
}

std::string Translated(const wchar_t* id)
{
    return klhelper::WStringToUtf8(TranslateStringID(id));
}

int ReadIntSetting(const wchar_t* key)
{
    const auto settings = klshared::GetUserSettings();
    // The 0 read without settings suits both uses: as a monitor it is the first one, and as a
    // session state SessionStateChanged ignores it.
    return settings ? settings->GetInt(key) : 0;
}

bool ReadBoolSetting(const wchar_t* key)
{
    const auto settings = klshared::GetUserSettings();
    return settings && settings->GetBool(key);
}

void WriteSetting(const wchar_t* key, const klhelper::PropertyValue& value)
{
    // Without settings the value is dropped; callers keep their own copy in a member.
    if (const auto settings = klshared::GetUserSettings())
    {
        settings->SetProperty(key, value, false, klhelper::ChangedByUser);
    }
}

}  // namespace

// The user settings the box follows; their changes arrive on the thread
// that changed them and are posted to the main thread.
struct KLWidgetBackmonitorViewController::Observation
{
    // The scoped connections end by themselves when this struct is destroyed. The observer id
    // below does not and is removed in the destructor.
    boost::signals2::scoped_connection monitor;
    boost::signals2::scoped_connection sessionState;
    // "MonitorInfoChangedNotification": the pop-up lists the monitors anew.
    NotificationCenter::ObserverId monitors = 0;
};

// The observation is made here and not in BuildContent, so the destructor can read it even if the
// content was never built.
KLWidgetBackmonitorViewController::KLWidgetBackmonitorViewController(
    std::weak_ptr<KLWidgetMediator> mediator, bool resizable, bool expanded)
    : WidgetBaseViewController(kViewName, std::move(mediator), resizable, expanded, kContentSize),
      m_observation(std::make_unique<Observation>())
{
}

KLWidgetBackmonitorViewController::~KLWidgetBackmonitorViewController()
{
    // An id of 0 means that BuildContent has not registered the observer.
    if (m_observation->monitors != 0)
    {
        NotificationCenter::DefaultCenter().RemoveObserver(m_observation->monitors);
    }
    if (m_applicationSelection)
    {
        // A selection still under way is stopped before its object is destroyed with the members.
        m_applicationSelection->Stop();
    }
}

std::shared_ptr<KLWidgetBackMonitorMediator>
KLWidgetBackmonitorViewController::MediatorBackmonitor() const
{
    return std::dynamic_pointer_cast<KLWidgetBackMonitorMediator>(GetWidgetMediator());
}

// Needs a controller already owned by a shared_ptr, because of shared_from_this. The handlers
// below capture it weakly: the controller owns the views and the views own the handlers, so a
// strong capture would keep them all alive for good.
void KLWidgetBackmonitorViewController::BuildContent(klplatform::HeadlessWindow& window)
{
    const auto content = window.GetContentView();
    const std::weak_ptr<KLWidgetBackmonitorViewController> weak =
        std::static_pointer_cast<KLWidgetBackmonitorViewController>(shared_from_this());
    const std::weak_ptr<KLWidgetMediator> mediator = GetWidgetMediator();

    // The picture gets a way to look up the desktop and not the desktop itself, since the local
    // desktop can change or vanish while the box is open.
    m_picture = std::make_shared<BackMonitorPicture>(
        [mediator]() -> std::shared_ptr<ILocalDesktop>
        {
            const auto live =
                std::dynamic_pointer_cast<KLWidgetBackMonitorMediator>(mediator.lock());
            const auto widget = live ? live->BackmonitorWidget() : nullptr;
            return widget ? widget->GetLocalDesktopInterface() : nullptr;
        });
    window.SetPicture(m_picture);
    // The window keeps the snapshot handler, so the handler holds the picture weakly and reports a
    // reason once the picture is gone.
    const std::weak_ptr<BackMonitorPicture> picture = m_picture;
    window.SetSnapshotHandler(
        [picture](const std::string& path, std::string& why)
        {
            const auto live = picture.lock();
            if (!live)
            {
                why = "the back monitor has closed";
                return false;
            }
            return live->WritePng(path, why);
        });
    // Top to bottom: the picture, the pop-up, the two buttons side by side,
    // the three lines.
    const auto column = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 6);
    column->AddArranged(std::make_shared<klplatform::PictureSlotView>());

    m_popup = std::make_shared<klplatform::PopUpView>(kMonitorPopUp);
    m_popup->SetChoiceHandler(
        [weak](int index)
        {
            const auto self = weak.lock();
            // The row is checked against the current tags, because a choice can be -1 or come from
            // a longer, older list. With two monitors the tags are 0, 1 and kApplicationEntryTag,
            // so row 2 selects an application.
            if (self && index >= 0 && static_cast<std::size_t>(index) < self->m_popupTags.size())
            {
                self->HandleMenuSelection(self->m_popupTags[static_cast<std::size_t>(index)]);
            }
        });
    column->AddArranged(m_popup);

    m_stopButton = std::make_shared<klplatform::ButtonView>(kStopButton);
    m_stopButton->SetAction(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                self->StopButtonPressed();
            }
        });
    m_playPauseButton = std::make_shared<klplatform::ButtonView>(kPauseButton);
    m_playPauseButton->SetAction(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                self->PlayPauseButtonPressed();
            }
        });
    const auto buttons =
        std::make_shared<klplatform::StackView>(klplatform::StackAxis::Horizontal, 6);
    buttons->AddArranged(m_stopButton);
    buttons->AddArranged(m_playPauseButton);
    column->AddArranged(buttons);

    m_sendingLine = std::make_shared<klplatform::TextView>(kSendingLabel);
    m_qualityLine = std::make_shared<klplatform::TextView>(kQualityLabel);
    m_recordingLine = std::make_shared<klplatform::TextView>(kRecordingLabel);
    column->AddArranged(m_sendingLine);
    column->AddArranged(m_qualityLine);
    column->AddArranged(m_recordingLine);
    content->AddSubview(column);

    // Without settings the box still works, but it does not follow later changes of the monitor or
    // the session state.
    if (const auto settings = klshared::GetUserSettings())
    {
        // The change signal carries the previous value: the posted call
        // reads the new one.
        m_observation->monitor = settings->ConnectIntChanged(
            klshared::UserSettingsKeys::Current_Monitor,
            [weak](const std::wstring&, int)
            {
                PostToWidgetMainThread(
                    [weak]
                    {
                        const auto self = weak.lock();
                        // During an application selection the pop-up marks the application entry,
                        // so a changed monitor setting is left aside.
                        if (self && !self->IsApplicationSelectionRunning())
                        {
                            self->m_selectedMonitorTag =
                                ReadIntSetting(klshared::UserSettingsKeys::Current_Monitor);
                            self->UpdateMenuForButton();
                        }
                    });
            });
        m_observation->sessionState = settings->ConnectIntChanged(
            klshared::UserSettingsKeys::Current_Session_State,
            [weak](const std::wstring&, int)
            {
                PostToWidgetMainThread(
                    [weak]
                    {
                        if (const auto self = weak.lock())
                        {
                            // The value is read when the posted call runs, so after several quick
                            // changes the last call shows the newest state.
                            self->SessionStateChanged(
                                ReadIntSetting(klshared::UserSettingsKeys::Current_Session_State));
                        }
                    });
            });
    }
    m_observation->monitors = NotificationCenter::DefaultCenter().AddObserver(
        kMonitorInfoChangedNotification,
        [weak](const Notification&)
        {
            PostToWidgetMainThread(
                [weak]
                {
                    if (const auto self = weak.lock())
                    {
                        self->MonitorsChanged();
                    }
                });
        });
    // Only a later change of the width re-sends a waiting size request.
    m_lastContentWidth = GetWidgetContentWidth();
    // The signals report changes only, so the starting values are read here. Reading after
    // connecting means that a change in between is not lost: either this read or the posted call
    // sees it.
    m_selectedMonitorTag = ReadIntSetting(klshared::UserSettingsKeys::Current_Monitor);
    m_quality = MediatorBackmonitor() ? MediatorBackmonitor()->PullQualitySettings()
                                      : klshared::TQualitySettingsStruct();
    SessionStateChanged(ReadIntSetting(klshared::UserSettingsKeys::Current_Session_State));
    UpdateMenuForButton();
    // SessionStateChanged returns early for a state outside 1 to 3, so the lines are filled here
    // in any case.
    RefreshLines();
}

// Two members hold three states: sending (1) gives 0 and 0, paused (2) gives 0 and 1, stopped (3)
// gives 1 and 1. A 1 in m_stopButtonState disables the stop button, and a 1 in
// m_playPauseButtonState turns pause into resume.
void KLWidgetBackmonitorViewController::SessionStateChanged(int state)
{
    switch (state)
    {
        case 1:
            m_stopButtonState = 0;
            m_playPauseButtonState = 0;
            break;
        case 2:
            m_stopButtonState = 0;
            m_playPauseButtonState = 1;
            break;
        case 3:
            m_stopButtonState = 1;
            m_playPauseButtonState = 1;
            break;
        default:
            // An unknown state leaves the buttons and the lines as they were.
            return;
    }
    RefreshLines();
}

void KLWidgetBackmonitorViewController::UpdateMenuForButton()
{
    // There is no pop-up before BuildContent has made one.
    if (!m_popup)
    {
        return;
    }
    const auto mediator = MediatorBackmonitor();
    // One monitor is assumed without a mediator. The loop below relies on this: it runs only for
    // more than one monitor and so with a mediator present.
    const int monitors = mediator ? mediator->NumberOfMonitors() : 1;
    const bool selecting = IsApplicationSelectionRunning();
    std::vector<std::string> items;
    m_popupTags.clear();
    // -1 marks no row.
    int selected = -1;
    if (monitors <= 1)
    {
        items.push_back(Translated(L"IDS_PRESENTING_MONITOR"));
        m_popupTags.push_back(0);
        // A single monitor is marked whatever number is stored, as there is nothing else to
        // choose.
        selected = selecting ? -1 : 0;
    }
    else
    {
        for (int i = 0; i < monitors; ++i)
        {
            items.push_back(klhelper::WStringToUtf8(mediator->NameOfMonitorWithNumber(i)));
            m_popupTags.push_back(i);
            // A stored number with no monitor behind it matches no row: with two monitors and a
            // stored 2, nothing is marked.
            if (!selecting && i == m_selectedMonitorTag)
            {
                selected = i;
            }
        }
    }
    items.push_back(klhelper::WStringToUtf8(
        mediator
            ? mediator->NameOfMonitorWithNumber(KLWidgetBackMonitorMediator::kApplicationEntryTag)
            : TranslateStringID(L"IDS_APPLICATIONSELECTION_WIDGET_MENU_ITEM")));
    m_popupTags.push_back(KLWidgetBackMonitorMediator::kApplicationEntryTag);
    if (selecting)
    {
        // The application entry is always appended last: with two monitors there are three items
        // and its index is 2.
        selected = static_cast<int>(items.size()) - 1;
    }
    // The items go in before the selection, because the index refers to the new list.
    m_popup->SetItems(std::move(items));
    m_popup->SetSelected(selected);
}

void KLWidgetBackmonitorViewController::MonitorsChanged()
{
    // The stored choice is left alone, so a monitor that disappears and comes back is marked
    // again.
    UpdateMenuForButton();
}

void KLWidgetBackmonitorViewController::RefreshLines()
{
    // This one view stands for all those used below: BuildContent makes the buttons and the three
    // lines together before it first refreshes them.
    if (!m_sendingLine)
    {
        return;
    }
    const char* sending = "Screen sent";
    // Stopped is tested before paused because state 3 sets both members; the other way round, a
    // stopped session would read as paused.
    if (m_stopButtonState == 1)
    {
        sending = "Sending stopped";
    }
    else if (m_playPauseButtonState == 1)
    {
        sending = "Sending paused";
    }
    m_sendingLine->SetText(sending);
    // The button also offers resume after a stop, which matches the mediator: it asks to start
    // from any state but sending.
    m_playPauseButton->SetTitle(m_playPauseButtonState == 1 ? kResumeButton : kPauseButton);
    m_stopButton->SetEnabled(m_stopButtonState == 0);
    const wchar_t* mode = QualityModeTitle(m_quality.QualityMode);
    m_qualityLine->SetText(mode ? Translated(mode) : std::to_string(m_quality.QualityMode));
    const auto mediator = MediatorBackmonitor();
    // This text stays when there is no mediator, no meeting or no recorder, since the four queries
    // are then false.
    const char* recording = "Not recording";
    if (mediator && mediator->IsRecording())
    {
        recording = "Recording";
    }
    else if (mediator && mediator->IsPausing())
    {
        recording = "Recording paused";
    }
    else if (mediator && mediator->IsStarting())
    {
        recording = "Recording starts";
    }
    else if (mediator && mediator->IsStopping())
    {
        recording = "Recording stopped";
    }
    m_recordingLine->SetText(recording);
}

void KLWidgetBackmonitorViewController::HandleMenuSelection(int tag)
{
    if (tag == KLWidgetBackMonitorMediator::kApplicationEntryTag)
    {
        SelectApplication();
        return;
    }
    if (m_applicationSelection)
    {
        // Choosing a monitor ends the application selection. Stopping is not enough: the pointer
        // must also be cleared, or UpdateMenuForButton would go on marking the application entry.
        m_applicationSelection->Stop();
        m_applicationSelection.reset();
    }
    // Set before the setting is written, so the posted answer to that change finds the same number
    // here. The menu is therefore right at once and does not depend on the signal.
    m_selectedMonitorTag = tag;
    WriteSetting(klshared::UserSettingsKeys::Current_Monitor, klhelper::PropertyValue(tag));
    UpdateMenuForButton();
}

void KLWidgetBackmonitorViewController::SelectApplication()
{
    // An existing selection is kept and started again, so choosing the entry twice does not make a
    // second object.
    if (!m_applicationSelection)
    {
        m_applicationSelection = std::make_unique<ApplicationSelection>(nullptr);
    }
    m_applicationSelection->Start();
    // Comes after the object is made, since its existence moves the mark to the application entry.
    UpdateMenuForButton();
    PostWidgetNotification(kShowWindowNotification);
}

bool KLWidgetBackmonitorViewController::IsApplicationSelectionRunning() const
{
    // The existence of the object is the state: SelectApplication makes it and HandleMenuSelection
    // drops it when a monitor is chosen.
    return static_cast<bool>(m_applicationSelection);
}

void KLWidgetBackmonitorViewController::StopButtonPressed()
{
    if (const auto mediator = MediatorBackmonitor())
    {
        // No view is touched here. The buttons follow when Current_Session_State changes and
        // SessionStateChanged runs.
        mediator->StopSendingScreen();
    }
}

void KLWidgetBackmonitorViewController::PlayPauseButtonPressed()
{
    if (const auto mediator = MediatorBackmonitor())
    {
        mediator->StartOrPauseSendingScreen();
    }
}

std::vector<WidgetMenuEntry> KLWidgetBackmonitorViewController::WidgetMenuItems()
{
    const auto mediator = MediatorBackmonitor();
    if (mediator)
    {
        // Pulled each time the menu is built, so the ticks show what the session uses now, and a
        // later MenuItemSelection edits a fresh copy.
        m_quality = mediator->PullQualitySettings();
        RefreshLines();
    }
    const std::uint32_t mode = m_quality.QualityMode;
    const bool recording = mediator && mediator->IsRecording();
    const bool starting = mediator && mediator->IsStarting();
    const bool paused = mediator && mediator->IsPausing();
    // This setting turns off the three recording entries but leaves them in the menu.
    const bool recorderOff =
        ReadBoolSetting(klshared::UserSettingsKeys::DeactivateSessionRecorderAndPlayer);
    // The list is flat: entries between a submenu start and its end belong to that submenu, so the
    // pairs must stay balanced. The custom dialog is offered only in mode 3. While a recording is
    // paused, start and stop are offered and pause is not, so going on after a pause runs through
    // the start entry.
    return {
        KLWidgetMenuItem::Make(kMenuWallpaper, L"IDS_SERVER_TB_BACKGROUND", true,
                               m_quality.RemoveWallpaper),
        KLWidgetMenuItem::Make(kWidgetMenuSubmenuStart, L"IDS_SERVER_TB_QUALITY", false, false),
        KLWidgetMenuItem::Make(kMenuQualityAuto, L"IDS_SERVER_TB_QTY_AUTO", true, mode == 0),
        KLWidgetMenuItem::Make(kMenuQualitySpeed, L"IDS_SERVER_TB_QTY_SPEED", true, mode == 2),
        KLWidgetMenuItem::Make(kMenuQualityBest, L"IDS_SERVER_TB_QTY_QUALITY", true, mode == 1),
        KLWidgetMenuItem::Make(kMenuQualityCustom, L"IDS_SERVER_TB_QTY_CUSTOM", true, mode == 3),
        KLWidgetMenuItem::Separator(),
        KLWidgetMenuItem::Make(kMenuCustomDialog, L"IDS_SERVER_TB_QTY_DIALOG", mode == 3, false),
        KLWidgetMenuItem::Make(kWidgetMenuSubmenuEnd, L"", false, false),
        KLWidgetMenuItem::Make(kWidgetMenuSubmenuStart, L"IDS_SERVER_SESSIONRECORD", false, false),
        KLWidgetMenuItem::Make(kMenuRecordStart, L"IDS_SERVER_SESSIONRECORD_START",
                               !recorderOff && !recording && !starting, false),
        KLWidgetMenuItem::Make(kMenuRecordPause, L"IDS_SERVER_SESSIONRECORD_PAUSE",
                               !recorderOff && recording, false),
        KLWidgetMenuItem::Make(kMenuRecordStop, L"IDS_SERVER_SESSIONRECORD_STOP",
                               !recorderOff && (recording || paused), false),
        KLWidgetMenuItem::Make(kWidgetMenuSubmenuEnd, L"", false, false),
    };
}

void KLWidgetBackmonitorViewController::MenuItemSelection(std::uint32_t identifier)
{
    const auto mediator = MediatorBackmonitor();
    // The quality cases only edit m_quality and set this flag; the whole record is then pushed
    // once after the switch.
    bool push = false;
    switch (identifier)
    {
        case kMenuWallpaper:
            m_quality.RemoveWallpaper = !m_quality.RemoveWallpaper;
            push = true;
            break;
        case kMenuQualityAuto:
            m_quality.QualityMode = 0;
            push = true;
            break;
        // The identifiers do not follow the mode numbers: best speed is mode 2 and best quality is
        // mode 1.
        case kMenuQualitySpeed:
            m_quality.QualityMode = 2;
            push = true;
            break;
        case kMenuQualityBest:
            m_quality.QualityMode = 1;
            push = true;
            break;
        case kMenuQualityCustom:
            m_quality.QualityMode = 3;
            push = true;
            break;
        // Pushes nothing here: the dialog's result arrives later in CustomSettingsClosed, which
        // pushes it itself.
        case kMenuCustomDialog:
            ShowCustomSettingsDialog();
            break;
        case kMenuRecordStart:
            if (mediator)
            {
                mediator->StartRecording();
            }
            break;
        case kMenuRecordPause:
            if (mediator)
            {
                mediator->PauseRecording();
            }
            break;
        case kMenuRecordStop:
            if (mediator)
            {
                mediator->StopRecording();
            }
            break;
        default:
            klhelper::Log(klhelper::LogFormat(L"-[KLWidgetBackmonitorViewController "
                                              L"menuItemSelection:representedObject:] Unknown "
                                              L"menu id: %1%") %
                              identifier,
                          klhelper::LogLevelWarning);
            break;
    }
    if (push && mediator)
    {
        mediator->PushQualitySettings(m_quality);
    }
    // Also run after the recording commands, whose new state is asked from the recorder. Later
    // changes come in through RecordingChanged.
    RefreshLines();
}

void KLWidgetBackmonitorViewController::ShowCustomSettingsDialog()
{
    if (const auto mediator = MediatorBackmonitor())
    {
        // The dialog should open with the values in use; without a mediator it gets the last known
        // ones.
        m_quality = mediator->PullQualitySettings();
    }
    const auto show = GetBackMonitorServices().showCustomQualityDialog;
    if (!show)
    {
        klhelper::Log(L"KLWidgetBackmonitorViewController: no custom quality dialog here",
                      klhelper::LogLevelWarning);
        return;
    }
    const std::weak_ptr<KLWidgetBackmonitorViewController> weak =
        std::static_pointer_cast<KLWidgetBackmonitorViewController>(shared_from_this());
    // The dialog may close after the box is gone; the weak pointer then drops the result.
    show(m_quality,
         [weak](const klshared::TQualitySettingsStruct& settings)
         {
             if (const auto self = weak.lock())
             {
                 self->CustomSettingsClosed(settings);
             }
         });
}

void KLWidgetBackmonitorViewController::CustomSettingsClosed(
    const klshared::TQualitySettingsStruct& settings)
{
    // The whole record becomes the working copy. Three of its values are also written to the user
    // settings, and this happens even when no mediator is left to push the record.
    m_quality = settings;
    WriteSetting(klshared::UserSettingsKeys::Custom_UseHooks,
                 klhelper::PropertyValue(settings.UseHooks));
    WriteSetting(klshared::UserSettingsKeys::Custom_UseAeroGlass,
                 klhelper::PropertyValue(settings.UseAeroGlass));
    WriteSetting(klshared::UserSettingsKeys::Custom_DisableGuiAnimations,
                 klhelper::PropertyValue(settings.DisableGuiAnimations));
    if (const auto mediator = MediatorBackmonitor())
    {
        mediator->PushQualitySettings(m_quality);
    }
    RefreshLines();
}

void KLWidgetBackmonitorViewController::SetNeedsDisplayInRect(const CRect& rect)
{
    if (!m_picture)
    {
        return;
    }
    const auto mediator = MediatorBackmonitor();
    const BackMonitorImageFormat format =
        mediator ? mediator->GetImageFormat() : BackMonitorImageFormat();
    // The rectangle is in picture pixels, not in points of the box. The mediator's margin can push
    // it over the edge: -2, -2, 12, 12 is cut to 0, 0, 12, 12 in a larger picture.
    const CRect clipped = rect.Intersect(CRect(0, 0, static_cast<std::int32_t>(format.width),
                                               static_cast<std::int32_t>(format.height)));
    // Also the way out before the first format is known: the bounds are then 0 by 0 and nothing is
    // left to draw.
    if (clipped.IsRectEmpty())
    {
        return;
    }
    // PictureRect takes a position and a size, not two corners: 8, 8, 22, 22 is passed as 8, 8,
    // 14, 14.
    m_picture->Updated(
        {klplatform::PictureRect{clipped.left, clipped.top, static_cast<int>(clipped.Width()),
                                 static_cast<int>(clipped.Height())}});
}

void KLWidgetBackmonitorViewController::RecordingChanged()
{
    RefreshLines();
}

double KLWidgetBackmonitorViewController::AspectRatio() const
{
    const auto mediator = MediatorBackmonitor();
    const BackMonitorImageFormat format =
        mediator ? mediator->GetImageFormat() : BackMonitorImageFormat();
    if (format.width == 0 || format.height == 0)
    {
        // Without a picture the box takes a square area above its controls, and UpdateWidgetSize
        // has a divisor that is not zero.
        return 1.0;
    }
    return static_cast<double>(format.width) / static_cast<double>(format.height);
}

void KLWidgetBackmonitorViewController::ImageFormatChanged(bool sizeChanged)
{
    // Changed pixels are reported through SetNeedsDisplayInRect, so a format of the same size
    // needs no new layout.
    if (sizeChanged)
    {
        UpdateWidgetSize();
        if (const auto window = GetWidgetWindow())
        {
            window->ViewsChanged();
        }
    }
}

void KLWidgetBackmonitorViewController::UpdateWidgetSize()
{
    const double width = GetWidgetContentWidth();
    // A box without a width yet keeps its size; the negated comparison also stops a NaN.
    if (!(width > 0))
    {
        return;
    }
    if (std::fabs(width - m_lastContentWidth) >= kSizeEpsilon)
    {
        // Stored before the mediator is told, because its callback can lead to a new format and
        // back into this method. The second pass then finds the width unchanged and does not call
        // again.
        m_lastContentWidth = width;
        if (const auto mediator = MediatorBackmonitor())
        {
            mediator->WidgetWidthHasChanged();
        }
    }
    // A width of 320 with a picture of 1920 by 1080 gives 180 points for the picture, plus the
    // fixed height of the controls.
    const double height = width / AspectRatio() + kControlsHeight;
    // The picture is scaled into the box's width with its aspect kept.
    if (const auto mediator = MediatorBackmonitor())
    {
        const BackMonitorImageFormat format = mediator->GetImageFormat();
        // A depth of 32 turns off the rounding to whole words, so the picture fills the width up
        // to the last whole point. Without a format the result is zero, although the box keeps its
        // square area.
        const DisplaySize shown =
            KLWidgetBackMonitorMediator::BestSize(width, format.width, format.height, 32);
        GetWidgetWindow()->SetPictureViewSize(shown.width, shown.height);
    }
    // An unchanged height is neither set nor announced again, so a repeated pass ends here. The
    // notification comes last, when both heights already hold the new value.
    if (std::fabs(height - GetWidgetContentHeight()) >= kSizeEpsilon)
    {
        SetWidgetContentHeight(height);
        SetStandaloneWidgetHeight(height);
        PostWidgetNotification(kSizeChangedNotification);
    }
}

}  // namespace klgui
