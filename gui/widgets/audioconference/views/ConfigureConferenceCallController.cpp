#include "gui/widgets/audioconference/views/ConfigureConferenceCallController.h"

#include <utility>
#include <vector>

#include "app/events/NotificationCenter.h"
#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "gui/widgets/audioconference/views/KLWidgetAudioConferenceModeTransformer.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{
namespace configure_conference_call
{

constexpr klplatform::WindowFrame kConferenceDialogFrame = {0, 0, 420, 250};

std::string DialogText(const wchar_t* id)
{
    return klhelper::WStringToUtf8(TranslateStringID(id));
}

// A pop-up with its label above it.
std::shared_ptr<klplatform::PopUpView> AddConferenceDialogPopUp(
    klplatform::StackView& stack, const char* name, const wchar_t* labelId,
    const std::vector<const wchar_t*>& items)
{
    stack.AddArranged(std::make_shared<klplatform::TextView>("", DialogText(labelId)),
                      klplatform::ViewAlignment::Fill);
    auto popUp = std::make_shared<klplatform::PopUpView>(name);
    std::vector<std::string> titles;
    for (const wchar_t* item : items)
    {
        titles.push_back(DialogText(item));
    }
    popUp->SetItems(std::move(titles));
    stack.AddArranged(popUp, klplatform::ViewAlignment::Fill);
    return popUp;
}

}  // namespace configure_conference_call

using namespace configure_conference_call;

ConfigureConferenceCallController::ConfigureConferenceCallController()
    : DialogBaseWindowController(DialogText(L"IDS_CONFERENCE_CONFIG_TITLE"))
{
    const auto& window = GetWindow();
    window->SetButtons({{DialogText(L"IDS_CANCEL"), "\x1b", true, [this] { CloseDialogCancel(); }},
                        {DialogText(L"IDS_OK"), "\r", true, [this] { CloseDialogOK(); }}});
    window->SetFrame(kConferenceDialogFrame);
    const auto stack = AddDialogStack(*window, 6);
    // The pop-ups' indexes are the values: main modes 0 to 2, selections 0 to 3.
    m_mainMode = AddConferenceDialogPopUp(
        *stack, kMainModePopUp, L"IDS_CONFERENCE_MAIN_MODE_LABEL",
        {L"IDS_CONFERENCE_MAIN_MODE_NONE", L"IDS_CONFERENCE_MAIN_MODE_TELEPHONE",
         L"IDS_CONFERENCE_MAIN_MODE_VOIP"});
    m_phoneMode = AddConferenceDialogPopUp(
        *stack, kPhoneModePopUp, L"IDS_CONFERENCE_SELECTION_LABEL",
        {L"IDS_CONFERENCE_SELECTION_NONE", L"IDS_CONFERENCE_SELECTION_DIAL_IN",
         L"IDS_CONFERENCE_SELECTION_OWN_TEXT", L"IDS_CONFERENCE_SELECTION_VOIP"});
    stack->AddArranged(
        std::make_shared<klplatform::TextView>("", DialogText(L"IDS_CONFERENCE_OWN_TEXT_LABEL")),
        klplatform::ViewAlignment::Fill);
    m_text = std::make_shared<klplatform::EditableFieldView>(kTextField);
    stack->AddArranged(m_text, klplatform::ViewAlignment::Fill);

    m_mainMode->SetChoiceHandler(
        [this](int index)
        {
            m_mainConferenceMode = index;
            ShowValues();
        });
    m_phoneMode->SetChoiceHandler(
        [this](int index)
        {
            m_phoneConferenceMode = index;
            ShowValues();
        });
    m_text->SetEditHandler([this](const std::string& typed)
                           { m_customText = klhelper::Utf8ToWString(typed); });
    window->SetInitialFirstResponder(m_mainMode);
    ShowValues();
}

ConfigureConferenceCallController::~ConfigureConferenceCallController()
{
    m_mainMode->SetChoiceHandler(nullptr);
    m_phoneMode->SetChoiceHandler(nullptr);
    m_text->SetEditHandler(nullptr);
}

void ConfigureConferenceCallController::SetMainModeEnabled(bool enabled)
{
    m_mainModeEnabled = enabled;
    ShowValues();
}

void ConfigureConferenceCallController::SetMainConferenceMode(std::int32_t mode)
{
    m_mainConferenceMode = mode;
    ShowValues();
}

void ConfigureConferenceCallController::SetPhoneConferenceMode(std::int32_t mode)
{
    m_phoneConferenceMode = mode;
    ShowValues();
}

void ConfigureConferenceCallController::SetCustomText(std::wstring text)
{
    m_customText = std::move(text);
    ShowValues();
}

void ConfigureConferenceCallController::ShowValues()
{
    const auto indexFor = [](std::int32_t value, int count)
    { return value >= 0 && value < count ? value : -1; };
    m_mainMode->SetSelected(indexFor(m_mainConferenceMode, 3));
    m_mainMode->SetEnabled(m_mainModeEnabled);
    m_mainMode->SetDisabledReason("a running conference keeps its mode");
    m_phoneMode->SetSelected(indexFor(m_phoneConferenceMode, kPhoneConferenceModes));
    m_phoneMode->SetEnabled(ConfigureConferenceCallControllerEnabledTransformer::TransformedValue(
        static_cast<std::uint32_t>(
            KLWidgetAudioConferenceModeTransformer::TransformedValue(m_mainConferenceMode))));
    m_phoneMode->SetDisabledReason("only a telephone conference has a kind");
    m_text->SetText(klhelper::WStringToUtf8(m_customText));
}

void ConfigureConferenceCallController::CloseDialogOK()
{
    // Read before the base's closing, which ends the sheet or the run.
    const bool freeStanding = !IsSheet() && !IsModalPanel();
    DialogBaseWindowController::CloseDialogOK();
    if (freeStanding)
    {
        Finish(kClosedNotification);
    }
}

void ConfigureConferenceCallController::CloseDialogCancel()
{
    const bool freeStanding = !IsSheet() && !IsModalPanel();
    DialogBaseWindowController::CloseDialogCancel();
    if (freeStanding)
    {
        Finish(kCanceledNotification);
    }
}

void ConfigureConferenceCallController::Finish(const char* notification)
{
    // The observers and the end of the own reference may release the
    // dialog: keep it until this returns.
    const auto self =
        std::static_pointer_cast<ConfigureConferenceCallController>(shared_from_this());
    NotificationCenter::DefaultCenter().Post(
        notification,
        {{kNotificationObject, std::weak_ptr<ConfigureConferenceCallController>(self)}});
    SetInstance(nullptr);
}

}  // namespace klgui
