/*
 * Shows what a caller needs for a telephone conference: a country choice, the phone number with
 * its cost, a session number or a button to get one, and the dial-in text. Phone number and cost
 * are pulled from the model whenever it reports one of them changed, while the other values are
 * pushed in through setters. Country choices and button presses go out through the mediator, which
 * is held weakly and may be gone. Create builds the views first and connects the callbacks
 * afterwards, when a shared owner exists.
 */
#include "gui/widgets/audioconference/views/KLWidgetPhoneViewController.h"

#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceMediating.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceModelOSX.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

std::shared_ptr<KLWidgetPhoneViewController> KLWidgetPhoneViewController::Create(
    std::weak_ptr<KLWidgetAudioConferenceMediating> mediator)
{
    std::shared_ptr<KLWidgetPhoneViewController> controller(
        new KLWidgetPhoneViewController(std::move(mediator)));
    // Connect uses weak_from_this, which yields nothing inside the constructor, so it runs only
    // once the shared_ptr is made.
    controller->Connect();
    return controller;
}

KLWidgetPhoneViewController::KLWidgetPhoneViewController(
    std::weak_ptr<KLWidgetAudioConferenceMediating> mediator)
    : m_mediator(std::move(mediator))
{
    using klplatform::StackAxis;
    using klplatform::ViewAlignment;
    // The model is fetched only here. If the mediator is already gone, no model observer is added
    // and the phone number line stays empty and hidden.
    if (const auto live = m_mediator.lock())
    {
        m_model = live->GetModel();
    }
    m_view = std::make_shared<klplatform::StackView>(StackAxis::Vertical, 6, kViewName);
    m_countries = std::make_shared<klplatform::PopUpView>(kCountryPopUp);
    m_view->AddArranged(m_countries, ViewAlignment::Fill);
    m_phoneNumber = std::make_shared<klplatform::TextView>(kPhoneNumberLabel);
    m_phoneNumber->SetSelectable(true);
    m_view->AddArranged(m_phoneNumber, ViewAlignment::Fill);

    // The label grows to the control that follows it: the number, or the
    // button while there is none.
    auto sessionLine = std::make_shared<klplatform::StackView>(StackAxis::Horizontal, 6);
    m_sessionNumberLabel = std::make_shared<klplatform::TextView>(
        "", klhelper::WStringToUtf8(TranslateStringID(L"IDS_CONFERENCE_SESSION_NUMBER_LABEL")));
    m_sessionNumberLabel->SetWraps(true);
    sessionLine->AddArranged(m_sessionNumberLabel, ViewAlignment::Fill);
    m_sessionNumberField = std::make_shared<klplatform::TextView>(kSessionNumberLabel);
    m_sessionNumberField->SetStyle(klplatform::TextStyle::Headline);
    m_sessionNumberField->SetSelectable(true);
    sessionLine->AddArranged(m_sessionNumberField);
    m_acquireButton = std::make_shared<klplatform::ButtonView>(kAcquireButton);
    m_acquireButton->SetToolTip(
        klhelper::WStringToUtf8(TranslateStringID(L"IDS_CONFERENCE_ACQUIRE_SESSION_NUMBER")));
    sessionLine->AddArranged(m_acquireButton);
    m_view->AddArranged(sessionLine, ViewAlignment::Fill);

    m_dialIn = std::make_shared<klplatform::TextView>(kDialInLabel);
    m_dialIn->SetWraps(true);
    m_dialIn->SetSelectable(true);
    m_view->AddArranged(m_dialIn, ViewAlignment::Fill);
    // These three calls give the optional parts their first texts and visibility, and need all
    // views above to exist.
    SetDialInText("");
    ArrangeSessionNumberLabel();
    RefreshPhoneNumber();
}

KLWidgetPhoneViewController::~KLWidgetPhoneViewController()
{
    if (m_model)
    {
        m_model->RemoveObserver(m_modelObserver);
    }
    // The views are shared through GetView and may live longer than the controller, so their
    // callbacks are taken out.
    m_acquireButton->SetAction(nullptr);
    m_countries->SetChoiceHandler(nullptr);
}

void KLWidgetPhoneViewController::Connect()
{
    const std::weak_ptr<KLWidgetPhoneViewController> weakSelf = weak_from_this();
    m_acquireButton->SetAction(
        [weakSelf]
        {
            if (const auto self = weakSelf.lock())
            {
                self->AcquireSessionNumber();
            }
        });
    m_countries->SetChoiceHandler(
        [weakSelf](int index)
        {
            // A negative index means that nothing is chosen; it is dropped before the cast, which
            // would turn -1 into a huge unsigned index.
            if (const auto self = weakSelf.lock(); self && index >= 0)
            {
                // Stored directly and not through SetSelectedIndex, which would set the pop-up's
                // selection again although the choice came from there.
                self->m_selectedIndex = static_cast<unsigned>(index);
                self->SelectionChanged(self->m_selectedIndex);
            }
        });
    if (m_model)
    {
        m_modelObserver = m_model->AddObserver(
            [weakSelf](const std::string& key)
            {
                const auto self = weakSelf.lock();
                if (self && (key == KLWidgetAudioConferenceModelOSX::kPhoneNumber ||
                             key == KLWidgetAudioConferenceModelOSX::kPhoneCost))
                {
                    self->RefreshPhoneNumber();
                }
            });
    }
}

void KLWidgetPhoneViewController::AcquireSessionNumber()
{
    if (const auto mediator = m_mediator.lock())
    {
        mediator->AcquireSessionNumber();
    }
}

void KLWidgetPhoneViewController::SelectionChanged(unsigned index)
{
    if (const auto mediator = m_mediator.lock())
    {
        mediator->SelectionChanged(index);
    }
}

// Keeps the stored index across a change of list and does not tell the mediator. With index 3, a
// list of 3 titles selects nothing (-1), and a later list of 5 selects the fourth title again.
void KLWidgetPhoneViewController::SetCountryList(std::vector<std::string> titles)
{
    m_countryList = std::move(titles);
    m_countries->SetItems(m_countryList);
    m_countries->SetSelected(
        m_selectedIndex < m_countryList.size() ? static_cast<int>(m_selectedIndex) : -1);
}

void KLWidgetPhoneViewController::SetSelectedIndex(unsigned index)
{
    // As the observation of the own key does: a new index is the
    // mediator's too.
    m_selectedIndex = index;
    // An index beyond the list clears the pop-up's selection but is still stored and passed to the
    // mediator, so the index may be set before the list arrives.
    m_countries->SetSelected(index < m_countryList.size() ? static_cast<int>(index) : -1);
    SelectionChanged(index);
}

std::string KLWidgetPhoneViewController::SelectedCountry() const
{
    // Index 0 counts as no country, like an index past the end. With three titles, 1 and 2 return
    // a title, while 0 and 3 return an empty string.
    if (m_selectedIndex > 0 && m_selectedIndex < m_countryList.size())
    {
        return m_countryList[m_selectedIndex];
    }
    return "";
}

// An empty number returns the line to its first state, with the field hidden and the button shown.
// The unavailable text is cleared in either case, so it cannot reappear later.
void KLWidgetPhoneViewController::SetSessionNumber(const std::string& number)
{
    m_sessionNumber = number;
    m_showsSessionNumber = !number.empty();
    m_unavailableText.clear();
    ArrangeSessionNumberLabel();
}

// The acquire button stays visible beside the text, since there is still no number.
void KLWidgetPhoneViewController::SetSessionNumberUnavailable(const std::string& text)
{
    m_sessionNumber.clear();
    m_showsSessionNumber = false;
    m_unavailableText = text;
    ArrangeSessionNumberLabel();
}

void KLWidgetPhoneViewController::SetDialInText(const std::string& text)
{
    m_dialIn->SetText(text);
    m_dialIn->SetHidden(text.empty());
}

// Read back from the view, which holds the only copy this class keeps.
std::string KLWidgetPhoneViewController::GetDialInText() const
{
    return m_dialIn->GetText();
}

// Yields three layouts: a number shows the field without the button, an unavailable text shows
// both, and neither shows the button alone. Both session setters must call it after changing their
// fields, because the views do not follow those by themselves.
void KLWidgetPhoneViewController::ArrangeSessionNumberLabel()
{
    // The stack places the label before the control that follows it; only
    // which control that is changes here.
    m_sessionNumberField->SetText(m_showsSessionNumber ? m_sessionNumber : m_unavailableText);
    m_sessionNumberField->SetHidden(!m_showsSessionNumber && m_unavailableText.empty());
    m_acquireButton->SetHidden(m_showsSessionNumber);
}

void KLWidgetPhoneViewController::RefreshPhoneNumber()
{
    std::wstring line;
    if (m_model)
    {
        line = m_model->GetPhoneNumber();
        const std::wstring cost = m_model->GetPhoneCost();
        if (!cost.empty())
        {
            // The space is added only between two parts: "123" and "0.10" give "123 0.10", while a
            // cost alone gives "0.10" with no leading space.
            line += (line.empty() ? L"" : L" ") + cost;
        }
    }
    m_phoneNumber->SetText(klhelper::WStringToUtf8(line));
    m_phoneNumber->SetHidden(line.empty());
}

// Country choices and button presses then go nowhere, but the model observer remains, so the phone
// number line still follows the model.
void KLWidgetPhoneViewController::ResetWidgetMediator()
{
    m_mediator.reset();
}

std::shared_ptr<klplatform::HeadlessView> KLWidgetPhoneViewController::GetView() const
{
    return m_view;
}

}  // namespace klgui
