#include "gui/widgets/audioconference/views/KLWidgetAudioConferenceViewController.h"

#include <cmath>
#include <limits>
#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceMediating.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceModelOSX.h"
#include "gui/widgets/audioconference/views/KLWidgetAudioConferenceModeTransformer.h"
#include "gui/widgets/audioconference/views/KLWidgetAudioViewController.h"
#include "gui/widgets/audioconference/views/KLWidgetPhoneViewController.h"
#include "gui/widgets/base/KLWidgetMediator.h"
#include "gui/widgets/base/WidgetMainThread.h"
#include "media/audio/devices/AudioDevice.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{
namespace audio_conference_box
{

using Transformer = KLWidgetAudioConferenceModeTransformer;

constexpr double kBoxMargin = 10;
constexpr double kBoxModeRowHeight = 18;
constexpr double kBoxLineHeight = 17;
constexpr double kBoxRowHeight = 32;

std::string BoxText(const wchar_t* id)
{
    return klhelper::WStringToUtf8(TranslateStringID(id));
}

std::shared_ptr<KLWidgetAudioConferenceMediating> BoxMediatingOf(
    const std::shared_ptr<KLWidgetMediator>& mediator)
{
    return std::dynamic_pointer_cast<KLWidgetAudioConferenceMediating>(mediator);
}

// The lines a text needs at `width` in the headless text measure.
double BoxWrappedLines(const std::string& text, double width)
{
    if (text.empty() || width <= 0)
    {
        return 0;
    }
    double lines = 0;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        lines += std::max(1.0, std::ceil(klplatform::TextWidth(line) / width));
        if (end == std::string::npos)
        {
            return lines;
        }
        start = end + 1;
    }
}

}  // namespace audio_conference_box

using namespace audio_conference_box;

KLWidgetAudioConferenceViewController::KLWidgetAudioConferenceViewController(
    std::weak_ptr<KLWidgetMediator> mediator, bool resizable, bool expanded)
    : WidgetBaseViewController(kViewName, mediator, resizable, expanded, kContentSize)
{
    const std::shared_ptr<KLWidgetAudioConferenceMediating> mediating =
        BoxMediatingOf(mediator.lock());
    if (mediating)
    {
        m_model = mediating->GetModel();
    }
    m_audioViewController = KLWidgetAudioViewController::Create(mediating);
    m_phoneViewController = KLWidgetPhoneViewController::Create(mediating);

    using klplatform::ViewAlignment;
    m_stack = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, kBoxMargin);
    m_modeChoice = std::make_shared<klplatform::PopUpView>(kModeChoice);
    m_modeChoice->SetItems(
        {BoxText(L"IDS_CONFERENCE_MODE_VOIP"), BoxText(L"IDS_CONFERENCE_MODE_TELEPHONE")});
    m_modeText = std::make_shared<klplatform::TextView>(kModeChoice);
    m_divider = std::make_shared<klplatform::ColourBoxView>("", kDividerColour);
    m_divider->SetFrameSize(kContentSize.cx - 2 * kBoxMargin, 1);
    m_conferenceTextField = std::make_shared<klplatform::TextView>(kConferenceText);
    m_conferenceTextField->SetWraps(true);
    m_conferenceTextField->SetSelectable(true);
    m_stack->AddArranged(m_modeChoice, ViewAlignment::Fill);
    m_stack->AddArranged(m_modeText, ViewAlignment::Fill);
    m_stack->AddArranged(m_divider, ViewAlignment::Fill);
    m_stack->AddArranged(m_audioViewController->GetView(), ViewAlignment::Fill);
    m_stack->AddArranged(m_phoneViewController->GetView(), ViewAlignment::Fill);
    m_stack->AddArranged(m_conferenceTextField, ViewAlignment::Fill);
    Observe();
    ShowMode();
    ModelChanged(KLWidgetAudioConferenceModelOSX::kConferenceExtendedMode);
}

KLWidgetAudioConferenceViewController::~KLWidgetAudioConferenceViewController()
{
    if (m_model)
    {
        m_model->RemoveObserver(m_modelObserver);
    }
    m_modeChoice->SetChoiceHandler(nullptr);
}

void KLWidgetAudioConferenceViewController::Observe()
{
    if (!m_model)
    {
        return;
    }
    // The observer is told on the main thread; it finds the controller
    // through the model's observer token, removed by the destructor.
    KLWidgetAudioConferenceViewController* self = this;
    m_modelObserver =
        m_model->AddObserver([self](const std::string& key) { self->ModelChanged(key); });
    const std::weak_ptr<KLWidgetAudioConferenceModelOSX> weakModel = m_model;
    m_modeChoice->SetChoiceHandler(
        [weakModel](int index)
        {
            if (const auto model = weakModel.lock(); model && index >= 0)
            {
                model->SetConferenceMode(Transformer::ReverseTransformedValue(index + 1));
            }
        });
}

void KLWidgetAudioConferenceViewController::BuildContent(klplatform::HeadlessWindow& window)
{
    window.GetContentView()->AddSubview(m_stack);
    UpdateWidgetSize();
}

std::shared_ptr<KLWidgetAudioConferenceMediating>
KLWidgetAudioConferenceViewController::GetMediatorPhone() const
{
    return BoxMediatingOf(GetWidgetMediator());
}

void KLWidgetAudioConferenceViewController::ModelChanged(const std::string& key)
{
    if (key == KLWidgetAudioConferenceModelOSX::kConferenceExtendedMode)
    {
        const int mode = m_model ? m_model->GetConferenceExtendedMode() : 0;
        SetCurrentContent(mode == 2   ? Content::Telephone
                          : mode == 1 ? Content::Voice
                                      : Content::Text);
    }
    if (key == KLWidgetAudioConferenceModelOSX::kConferenceMode ||
        key == KLWidgetAudioConferenceModelOSX::kOrganizer)
    {
        ShowMode();
    }
    if (key == KLWidgetAudioConferenceModelOSX::kConferenceText)
    {
        m_conferenceTextField->SetText(
            klhelper::WStringToUtf8(m_model ? m_model->GetConferenceText() : std::wstring()));
        UpdateWidgetSize();
    }
}

void KLWidgetAudioConferenceViewController::ShowMode()
{
    const bool organizer = m_model && m_model->IsOrganizer();
    const int button = Transformer::TransformedValue(m_model ? m_model->GetConferenceMode() : 0);
    const bool chosen = button != Transformer::kNoSelection;
    m_modeChoice->SetSelected(chosen ? button - 1 : -1);
    m_modeChoice->SetHidden(!organizer);
    const std::vector<std::string> titles = m_modeChoice->GetItems();
    m_modeText->SetText(chosen ? titles[static_cast<std::size_t>(button - 1)]
                               : BoxText(L"IDS_CONFERENCE_MODE_NONE"));
    m_modeText->SetHidden(organizer);
    UpdateWidgetSize();
}

void KLWidgetAudioConferenceViewController::SetCurrentContent(Content content)
{
    m_content = content;
    m_audioViewController->GetView()->SetHidden(content != Content::Voice);
    m_phoneViewController->GetView()->SetHidden(content != Content::Telephone);
    m_conferenceTextField->SetHidden(content != Content::Text);
    if (m_model)
    {
        m_conferenceTextField->SetText(klhelper::WStringToUtf8(m_model->GetConferenceText()));
    }
    UpdateWidgetSize();
}

double KLWidgetAudioConferenceViewController::ContentViewHeight(double width) const
{
    switch (m_content)
    {
        case Content::Voice:
            return 2 * kBoxRowHeight + 6;
        case Content::Telephone:
        {
            // The country pop-up, the number's line, the session number's row
            // and the dial-in text.
            const std::string dialIn = m_phoneViewController->GetDialInText();
            return 24 + 6 + kBoxLineHeight + 6 + kBoxRowHeight + 6 +
                   BoxWrappedLines(dialIn, width) * kBoxLineHeight;
        }
        case Content::Text:
        default:
            return BoxWrappedLines(m_conferenceTextField->GetText(), width) * kBoxLineHeight;
    }
}

void KLWidgetAudioConferenceViewController::UpdateWidgetSize()
{
    if (!IsWidgetMainThread())
    {
        const std::weak_ptr<WidgetBaseViewController> weakSelf = weak_from_this();
        PostToWidgetMainThread(
            [weakSelf]
            {
                if (const auto self = weakSelf.lock())
                {
                    self->UpdateWidgetSize();
                }
            });
        return;
    }
    if (!IsExpanded())
    {
        return;
    }
    const double width = GetWidgetSize().cx - 2 * kBoxMargin;
    if (width < 0)
    {
        return;
    }
    double height = kBoxMargin;
    if (!m_modeChoice->IsHidden() || !m_modeText->IsHidden())
    {
        height += kBoxModeRowHeight + kBoxMargin + 1 + kBoxMargin;
    }
    height += ContentViewHeight(width) + kBoxMargin;
    if (std::fabs(height - GetWidgetContentHeight()) >=
        static_cast<double>(std::numeric_limits<float>::epsilon()))
    {
        SetWidgetContentHeight(height);
        PostWidgetNotification(kSizeChangedNotification);
    }
}

void KLWidgetAudioConferenceViewController::SetMicrophoneState(int state)
{
    m_audioViewController->SetMicrophoneState(state);
}

void KLWidgetAudioConferenceViewController::SetSpeakerState(int state)
{
    m_audioViewController->SetSpeakerState(state);
}

std::shared_ptr<klmultimedia::AudioDevice> KLWidgetAudioConferenceViewController::GetInputDevice()
    const
{
    return m_audioViewController->GetInputDevice();
}

std::shared_ptr<klmultimedia::AudioDevice> KLWidgetAudioConferenceViewController::GetOutputDevice()
    const
{
    return m_audioViewController->GetOutputDevice();
}

void KLWidgetAudioConferenceViewController::SetCountryList(std::vector<std::string> titles)
{
    m_phoneViewController->SetCountryList(std::move(titles));
}

void KLWidgetAudioConferenceViewController::SetSessionNumber(const std::string& number)
{
    m_phoneViewController->SetSessionNumber(number);
}

void KLWidgetAudioConferenceViewController::SetSessionNumberUnavailable(const std::string& text)
{
    m_phoneViewController->SetSessionNumberUnavailable(text);
}

void KLWidgetAudioConferenceViewController::SetSelectedIndex(unsigned index)
{
    m_phoneViewController->SetSelectedIndex(index);
}

std::string KLWidgetAudioConferenceViewController::GetSelectedCountry() const
{
    return m_phoneViewController->SelectedCountry();
}

void KLWidgetAudioConferenceViewController::SetDialInText(const std::string& text)
{
    m_phoneViewController->SetDialInText(text);
    UpdateWidgetSize();
}

void KLWidgetAudioConferenceViewController::ExpansionChanged(bool expanded)
{
    m_audioViewController->WidgetExpansionStateChanged(expanded);
    UpdateWidgetSize();
}

void KLWidgetAudioConferenceViewController::ResetMediators()
{
    ResetWidgetMediator();
    m_audioViewController->ResetWidgetMediator();
    m_phoneViewController->ResetWidgetMediator();
}

}  // namespace klgui
