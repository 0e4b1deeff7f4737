#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/base/WidgetBaseViewController.h"

namespace klmultimedia
{
class AudioDevice;
}

namespace klplatform
{
class ColourBoxView;
class HeadlessView;
class PopUpView;
class StackView;
class TextView;
}  // namespace klplatform

namespace klgui
{

class KLWidgetAudioConferenceMediating;
class KLWidgetAudioConferenceModelOSX;
class KLWidgetAudioViewController;
class KLWidgetPhoneViewController;

// The audio-conference widget's box: the conference mode (a choice of
// voice over the connection or telephone conference for who may
// configure it, else its text), a divider, and one content view that
// follows the model's effective mode: the voice view (1), the telephone
// view (2) or the conference text (any other).
//
// Printed, below the box's header: "Conference mode: <mode>", then the
// shown content view's lines (KLWidgetAudioViewController,
// KLWidgetPhoneViewController) or "Conference text: <text>". The verb
// `set <box> Conference mode <title>` chooses the mode.
//
// Threads: the main thread; UpdateWidgetSize moves itself there.
class KLWidgetAudioConferenceViewController : public WidgetBaseViewController
{
public:
    static constexpr const char* kViewName = "KLWidgetAudioConferenceView";
    static constexpr CSize kContentSize{260, 120};
    static constexpr const char* kModeChoice = "Conference mode";
    static constexpr const char* kConferenceText = "Conference text";
    static constexpr const char* kDividerColour = "KLColorWidgetAudioConferenceDividerColor";

    // The content view shown.
    enum class Content
    {
        Text,
        Voice,
        Telephone,
    };

    KLWidgetAudioConferenceViewController(std::weak_ptr<KLWidgetMediator> mediator, bool resizable,
                                          bool expanded);
    ~KLWidgetAudioConferenceViewController() override;

    std::shared_ptr<KLWidgetAudioConferenceMediating> GetMediatorPhone() const;

    // To the voice view.
    void SetMicrophoneState(int state);
    void SetSpeakerState(int state);
    std::shared_ptr<klmultimedia::AudioDevice> GetInputDevice() const;
    std::shared_ptr<klmultimedia::AudioDevice> GetOutputDevice() const;
    // To the telephone view.
    void SetCountryList(std::vector<std::string> titles);
    void SetSessionNumber(const std::string& number);
    void SetSessionNumberUnavailable(const std::string& text);
    void SetSelectedIndex(unsigned index);
    std::string GetSelectedCountry() const;
    void SetDialInText(const std::string& text);

    // The widget's expansion changed: the voice view ticks while expanded.
    void ExpansionChanged(bool expanded);
    // The widget goes: the content views let go of the mediator too.
    void ResetMediators();
    void UpdateWidgetSize() override;

    Content GetContent() const { return m_content; }
    const std::shared_ptr<KLWidgetAudioViewController>& GetAudioViewController() const
    {
        return m_audioViewController;
    }
    const std::shared_ptr<KLWidgetPhoneViewController>& GetPhoneViewController() const
    {
        return m_phoneViewController;
    }

protected:
    void BuildContent(klplatform::HeadlessWindow& window) override;

private:
    void Observe();
    void ModelChanged(const std::string& key);
    void ShowMode();
    void SetCurrentContent(Content content);
    double ContentViewHeight(double width) const;

    std::shared_ptr<KLWidgetAudioConferenceModelOSX> m_model;
    std::uint64_t m_modelObserver = 0;
    std::shared_ptr<KLWidgetAudioViewController> m_audioViewController;
    std::shared_ptr<KLWidgetPhoneViewController> m_phoneViewController;
    Content m_content = Content::Text;

    std::shared_ptr<klplatform::StackView> m_stack;
    std::shared_ptr<klplatform::PopUpView> m_modeChoice;
    std::shared_ptr<klplatform::TextView> m_modeText;
    std::shared_ptr<klplatform::ColourBoxView> m_divider;
    std::shared_ptr<klplatform::TextView> m_conferenceTextField;
};

}  // namespace klgui
