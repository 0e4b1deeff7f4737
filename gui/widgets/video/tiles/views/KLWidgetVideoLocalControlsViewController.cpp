/*
 * Keeps the state of the microphone, speaker and video buttons over the own tile and shows each
 * state through the button's pictures. A setter stores the number and then changes the pictures,
 * while a click changes nothing here: it is forwarded to the delegate, and the new state has to
 * come back through a setter. The stored numbers also decide whether the controls may hide.
 */
#include "gui/widgets/video/tiles/views/KLWidgetVideoLocalControlsViewController.h"

#include <utility>

#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"

namespace klgui
{
namespace video_local_controls
{

// Gives the part of a picture's name that stands for the button, so a changed word here changes
// which pictures PicturesFor asks for. Video leaves the switch to share the final return, which
// also covers a value outside the enum.
const char* ButtonWord(KLWidgetVideoLocalControlsViewController::Button button)
{
    switch (button)
    {
        case KLWidgetVideoLocalControlsViewController::Button::Speaker:
            return "speaker";
        case KLWidgetVideoLocalControlsViewController::Button::Microphone:
            return "microphone";
        case KLWidgetVideoLocalControlsViewController::Button::Video:
            break;
    }
    return "video";
}

}  // namespace video_local_controls

using namespace video_local_controls;

KLWidgetVideoLocalControlsViewController::KLWidgetVideoLocalControlsViewController(bool docked)
    : m_docked(docked),
      m_view(std::make_shared<klplatform::StackView>(klplatform::StackAxis::Horizontal, 4)),
      m_microphoneButton(std::make_shared<klplatform::ImageButtonView>(
          "", klplatform::PictureStates{}, "Microphone on or off")),
      m_speakerButton(std::make_shared<klplatform::ImageButtonView>("", klplatform::PictureStates{},
                                                                    "Speaker on or off")),
      m_videoButton(std::make_shared<klplatform::ImageButtonView>("", klplatform::PictureStates{},
                                                                  "Own video on or off"))
{
    // Makes one click handler per delegate operation. The delegate is looked up at the click and
    // not here, so SetDelegate may come later, change the delegate or clear it; without one the
    // click does nothing.
    const auto forward = [this](void (KLWidgetVideoLocalControlsViewDelegate::*operation)())
    {
        return [this, operation]
        {
            if (const auto delegate = m_delegate.lock())
            {
                ((*delegate).*operation)();
            }
        };
    };
    m_microphoneButton->SetAction(
        forward(&KLWidgetVideoLocalControlsViewDelegate::ChangeMicrophoneState));
    m_speakerButton->SetAction(
        forward(&KLWidgetVideoLocalControlsViewDelegate::ChangeSpeakerState));
    m_videoButton->SetAction(forward(&KLWidgetVideoLocalControlsViewDelegate::ChangeVideoState));
    m_view->AddArranged(m_microphoneButton);
    m_view->AddArranged(m_speakerButton);
    m_view->AddArranged(m_videoButton);
    // The states start at -1, so the buttons, created without pictures, show the unavailable ones
    // until the first setter call.
    UpdateButton(Button::Microphone, m_microphoneState);
    UpdateButton(Button::Speaker, m_speakerState);
    UpdateButton(Button::Video, m_videoState);
}

KLWidgetVideoLocalControlsViewController::~KLWidgetVideoLocalControlsViewController()
{
    // The buttons may outlive the controls in their window.
    m_microphoneButton->SetAction(nullptr);
    m_speakerButton->SetAction(nullptr);
    m_videoButton->SetAction(nullptr);
}

void KLWidgetVideoLocalControlsViewController::SetDelegate(
    std::weak_ptr<KLWidgetVideoLocalControlsViewDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

void KLWidgetVideoLocalControlsViewController::SetMicrophoneButtonState(int state)
{
    // The number is stored even when it has no pictures: after a 2 the button looks as before, but
    // the getter returns 2 and undocked controls no longer count as hideable.
    m_microphoneState = state;
    UpdateButton(Button::Microphone, state);
}

void KLWidgetVideoLocalControlsViewController::SetSpeakerButtonState(int state)
{
    m_speakerState = state;
    UpdateButton(Button::Speaker, state);
}

void KLWidgetVideoLocalControlsViewController::SetVideoButtonState(int state)
{
    m_videoState = state;
    UpdateButton(Button::Video, state);
}

bool KLWidgetVideoLocalControlsViewController::CanHide() const
{
    // With video 1 and microphone 0, docked controls may hide and undocked ones may not.
    if (m_docked)
    {
        return m_videoState == 1;
    }
    return m_videoState == 1 && m_speakerState == 1 && m_microphoneState == 1;
}

// Composes the names from the button's word and the state. Microphone with 0 gives
// "widget_video_controls_microphone_off" as the normal picture and the same name with "_mouseover"
// under the pointer. For an unknown state it returns false and leaves `pictures` untouched.
bool KLWidgetVideoLocalControlsViewController::PicturesFor(Button button, int state,
                                                           klplatform::PictureStates& pictures)
{
    const std::string base = std::string("widget_video_controls_") + ButtonWord(button);
    switch (state)
    {
        case -1:
            pictures.normal = base + "_unavailable";
            // An unavailable button does not react to the pointer: through the two lines after the
            // switch, all four pictures end up the same.
            pictures.mouseOver = pictures.normal;
            break;
        case 0:
            pictures.normal = base + "_off";
            pictures.mouseOver = base + "_off_mouseover";
            break;
        case 1:
            pictures.normal = base + "_on";
            pictures.mouseOver = base + "_on_mouseover";
            break;
        default:
            return false;
    }
    pictures.pushed = pictures.mouseOver;
    pictures.disabled = pictures.normal;
    return true;
}

const std::shared_ptr<klplatform::ImageButtonView>&
KLWidgetVideoLocalControlsViewController::GetButton(Button button) const
{
    switch (button)
    {
        case Button::Speaker:
            return m_speakerButton;
        case Button::Microphone:
            return m_microphoneButton;
        case Button::Video:
            break;
    }
    return m_videoButton;
}

void KLWidgetVideoLocalControlsViewController::UpdateButton(Button button, int state)
{
    klplatform::PictureStates pictures;
    // On false `pictures` is still empty, and setting it would wipe the button's present pictures.
    if (PicturesFor(button, state, pictures))
    {
        GetButton(button)->SetPictures(pictures);
    }
}

}  // namespace klgui
