#pragma once

#include <memory>
#include <string>

#include "platform/application/windows/views/ViewDescription.h"

namespace klplatform
{
class ImageButtonView;
class StackView;
}  // namespace klplatform

namespace klgui
{

// What the own tile's buttons ask of their tile.
class KLWidgetVideoLocalControlsViewDelegate
{
public:
    virtual ~KLWidgetVideoLocalControlsViewDelegate() = default;
    virtual void ChangeVideoState() = 0;
    virtual void ChangeMicrophoneState() = 0;
    virtual void ChangeSpeakerState() = 0;
};

// The buttons over the own camera's tile: microphone, speaker and video,
// each -1 unavailable, 0 off or 1 on, with the pictures of its state. The
// controls can hide (while the pointer is outside the tile) when docked
// controls show the video on, or undocked ones show all three on; anything
// off or unavailable keeps them shown.
//
// Threads: the main thread. Holds its delegate weakly.
class KLWidgetVideoLocalControlsViewController
{
public:
    enum class Button
    {
        Speaker,
        Microphone,
        Video,
    };

    explicit KLWidgetVideoLocalControlsViewController(bool docked);
    ~KLWidgetVideoLocalControlsViewController();

    bool IsDocked() const { return m_docked; }
    void SetDelegate(std::weak_ptr<KLWidgetVideoLocalControlsViewDelegate> delegate);

    int GetMicrophoneButtonState() const { return m_microphoneState; }
    void SetMicrophoneButtonState(int state);
    int GetSpeakerButtonState() const { return m_speakerState; }
    void SetSpeakerButtonState(int state);
    int GetVideoButtonState() const { return m_videoState; }
    void SetVideoButtonState(int state);
    bool CanHide() const;

    // The pictures of a button in a state; a state other than -1, 0 or 1
    // has none (the button keeps its pictures).
    static bool PicturesFor(Button button, int state, klplatform::PictureStates& pictures);

    std::shared_ptr<klplatform::StackView> GetView() const { return m_view; }
    const std::shared_ptr<klplatform::ImageButtonView>& GetButton(Button button) const;

private:
    void UpdateButton(Button button, int state);

    const bool m_docked;
    std::weak_ptr<KLWidgetVideoLocalControlsViewDelegate> m_delegate;
    int m_microphoneState = -1;
    int m_speakerState = -1;
    int m_videoState = -1;
    const std::shared_ptr<klplatform::StackView> m_view;
    const std::shared_ptr<klplatform::ImageButtonView> m_microphoneButton;
    const std::shared_ptr<klplatform::ImageButtonView> m_speakerButton;
    const std::shared_ptr<klplatform::ImageButtonView> m_videoButton;
};

}  // namespace klgui
