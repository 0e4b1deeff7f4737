#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/application/windows/HeadlessView.h"

namespace klplatform
{
class ButtonView;
class PopUpView;
class StackView;
class TextView;
}  // namespace klplatform

namespace klgui
{

class KLWidgetAudioConferenceMediating;
class KLWidgetAudioConferenceModelOSX;

// The telephone view of the audio-conference widget (shown while the
// conference is a telephone conference with dial-in numbers): the country
// pop-up (a prompt entry, then one title per dial-in entry), the chosen
// entry's number and cost, the session number (or, while there is none,
// the button that asks for one) and the dial-in text.
//
// Printed: "Country: <title>", "Phone number: <number> <(cost)>", "Session
// number: <number>" or "Button Telephone", "Dial-in: <text>". The verbs:
// `set <box> Country <title>` chooses a country, `press <box> Telephone`
// asks for a session number.
//
// Threads: the main thread; the observable model tells it there.
class KLWidgetPhoneViewController : public std::enable_shared_from_this<KLWidgetPhoneViewController>
{
public:
    static constexpr const char* kViewName = "KLWidgetPhoneView";
    static constexpr const char* kCountryPopUp = "Country";
    static constexpr const char* kPhoneNumberLabel = "Phone number";
    static constexpr const char* kSessionNumberLabel = "Session number";
    static constexpr const char* kAcquireButton = "Telephone";
    static constexpr const char* kDialInLabel = "Dial-in";

    // Holds the mediator weakly and its observable model for the number
    // and cost lines.
    static std::shared_ptr<KLWidgetPhoneViewController> Create(
        std::weak_ptr<KLWidgetAudioConferenceMediating> mediator);
    ~KLWidgetPhoneViewController();
    KLWidgetPhoneViewController(const KLWidgetPhoneViewController&) = delete;
    KLWidgetPhoneViewController& operator=(const KLWidgetPhoneViewController&) = delete;

    // The acquire button's action: the mediator asks for a session number.
    void AcquireSessionNumber();
    // The pop-up's titles; the prompt entry first.
    void SetCountryList(std::vector<std::string> titles);
    const std::vector<std::string>& GetCountryList() const { return m_countryList; }
    // The program's choice; a person's choice tells the mediator as well.
    void SetSelectedIndex(unsigned index);
    unsigned GetSelectedIndex() const { return m_selectedIndex; }
    // The title at the chosen index; empty for the prompt entry (0) and
    // an index beyond the list.
    std::string SelectedCountry() const;
    // An empty number shows the acquire button again.
    void SetSessionNumber(const std::string& number);
    // No number could be had: `text` says so where the number would be,
    // and the button stays, so that the user may ask again.
    void SetSessionNumberUnavailable(const std::string& text);
    const std::string& GetSessionNumber() const { return m_sessionNumber; }
    bool ShowsSessionNumber() const { return m_showsSessionNumber; }
    // The conference's dial-in text (hidden while empty).
    void SetDialInText(const std::string& text);
    std::string GetDialInText() const;
    void ArrangeSessionNumberLabel();
    void ResetWidgetMediator();

    std::shared_ptr<klplatform::HeadlessView> GetView() const;

private:
    explicit KLWidgetPhoneViewController(std::weak_ptr<KLWidgetAudioConferenceMediating> mediator);
    void Connect();
    void RefreshPhoneNumber();
    void SelectionChanged(unsigned index);

    std::weak_ptr<KLWidgetAudioConferenceMediating> m_mediator;
    std::shared_ptr<KLWidgetAudioConferenceModelOSX> m_model;
    std::uint64_t m_modelObserver = 0;
    std::vector<std::string> m_countryList;
    unsigned m_selectedIndex = 0;
    std::string m_sessionNumber;
    bool m_showsSessionNumber = false;
    // The text shown instead of a number that could not be had.
    std::string m_unavailableText;

    std::shared_ptr<klplatform::StackView> m_view;
    std::shared_ptr<klplatform::PopUpView> m_countries;
    std::shared_ptr<klplatform::TextView> m_phoneNumber;
    std::shared_ptr<klplatform::TextView> m_sessionNumberLabel;
    std::shared_ptr<klplatform::TextView> m_sessionNumberField;
    std::shared_ptr<klplatform::ButtonView> m_acquireButton;
    std::shared_ptr<klplatform::TextView> m_dialIn;
};

}  // namespace klgui
