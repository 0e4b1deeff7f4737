#pragma once

#include <memory>
#include <string>
#include <utility>

#include "gui/widgets/video/layout/KLVideoGeometry.h"
#include "gui/widgets/video/tiles/KLWidgetVideoBase.h"

namespace klplatform
{
class ColourBoxView;
class HeadlessView;
class PixelPictureView;
class StackView;
class ImageView;
class TextView;
}  // namespace klplatform

namespace klshared
{
class CBitmapBuffer;
}

namespace klgui
{

class KLWidgetVideoBackgroundView;

// What the tile views share: the tile's view (its root, a
// KLWidgetVideoBackgroundView: the picture with the tile's name on a dark
// band along its lower edge, above the state's icon), the content (the
// picture) and the optional controls, the
// size of a tile for its model's aspect ratio, and the request to be resized
// ("KLWidgetVideoBaseViewControllerNeedsResizeNotification" with userInfo
// "object" = this controller's notification object), posted once per turn of
// the main loop however often the aspect ratio changes in it.
//
// The line prints "Tile <name>: <state>" (StateText).
//
// Threads: the main thread. The controller observes its model while it
// represents it; the model must not be released from inside the
// controller's calls.
class KLWidgetVideoBaseViewController
    : public std::enable_shared_from_this<KLWidgetVideoBaseViewController>
{
public:
    static constexpr const char* kNeedsResizeNotification =
        "KLWidgetVideoBaseViewControllerNeedsResizeNotification";
    static constexpr const char* kNotificationObjectKey = "object";
    static constexpr const char* kTileLabel = "Tile";
    // The name on its band along the picture's lower edge, and the state
    // under the picture.
    static constexpr const char* kNameColour = "KLColorWidgetVideoNameOnPictureColor";
    static constexpr const char* kNameBandColour = "KLColorWidgetVideoNameBandColor";
    static constexpr const char* kStateColour = "KLColorWidgetVideoStateColor";
    static constexpr double kMaximumContentHeight = 480;
    static constexpr double kPictureInset = 1;
    // The name's band over the picture: the name's height and its room
    // above, below and beside it.
    static constexpr double kNameFieldHeight = 16;
    static constexpr double kNameBandPadding = 3;

    virtual ~KLWidgetVideoBaseViewController();
    KLWidgetVideoBaseViewController(const KLWidgetVideoBaseViewController&) = delete;
    KLWidgetVideoBaseViewController& operator=(const KLWidgetVideoBaseViewController&) = delete;

    // The model shown; none lets go of the previous one.
    void SetRepresentedObject(std::shared_ptr<KLWidgetVideoBase> model);
    const std::shared_ptr<KLWidgetVideoBase>& GetVideoBase() const { return m_model; }
    // The tile's root view.
    std::shared_ptr<klplatform::HeadlessView> GetView() const;
    // The object the resize notification carries.
    const void* GetNotificationObject() const { return m_notificationObject.get(); }

    // The size metrics for the model's state.
    double HorizontalInset() const;
    double VideoSpacing() const;
    double VideoControlsInset() const;
    double PlaceholderHeight() const;
    virtual double MaximumContentHeight() const { return kMaximumContentHeight; }
    KLVideoSize MaximumVideoSize() const;
    // The largest tile within `available` whose picture keeps the model's
    // aspect ratio.
    KLVideoSize ConstrainSizeToAspectRatio(KLVideoSize available) const;

    bool IsControlsHidden() const { return m_hideControls; }
    void SetHideControls(bool hide);
    bool HasControls() const { return m_controls != nullptr; }

    // Places the tile's parts for its view's frame.
    virtual void LayoutContents();
    // The tile's state as its line prints it.
    virtual std::string StateText() const = 0;
    // Whether the tile's name lies on its picture: a participant's does; a
    // tile whose content says what it is (Invite) leaves it out.
    virtual bool ShowsNameOnPicture() const { return true; }
    // What the desktop shows of the state where the picture and controls
    // do not say it: a picture by name with its tool tip; none by default.
    struct StateIcon
    {
        std::string picture;
        std::string toolTip;
    };
    virtual StateIcon CurrentStateIcon() const { return {}; }
    // The tile's picture as shown now; none while it shows a placeholder.
    virtual std::shared_ptr<const klshared::CBitmapBuffer> CurrentPicture() const;
    // A click into a miniaturized tile that can be maximized maximizes it.
    void Clicked();
    // The pointer entered or left the tile.
    virtual void MouseEntered() {}
    virtual void MouseExited() {}

protected:
    KLWidgetVideoBaseViewController();
    // The content (the picture's views) and the controls of the tile; none
    // for none.
    void SetContentView(std::shared_ptr<klplatform::HeadlessView> content);
    void SetControlsView(std::shared_ptr<klplatform::HeadlessView> controls);
    const std::shared_ptr<klplatform::HeadlessView>& GetControlsView() const { return m_controls; }
    // The participant's picture view, which shows the model's picture.
    const std::shared_ptr<klplatform::PixelPictureView>& GetBackgroundImageView() const
    {
        return m_backgroundImage;
    }
    // A subclass's reactions; each calls the base last.
    virtual void RepresentedObjectChanged(const std::shared_ptr<KLWidgetVideoBase>& previous,
                                          const std::shared_ptr<KLWidgetVideoBase>& model);
    virtual void ModelPropertyChanged(KLWidgetVideoProperty property);
    // The line again (name or state changed).
    void RefreshLine();
    void PostNeedsResize();

private:
    void ShowParticipantImage();
    // The picture's views at the picture's size, the name's band along its
    // lower edge.
    void PlacePicture(double width, double height);

    std::shared_ptr<KLWidgetVideoBase> m_model;
    KLWidgetVideoBase::ObserverId m_observer = 0;
    const std::shared_ptr<KLWidgetVideoBackgroundView> m_root;
    // The picture's views one over the other, each at the picture's frame:
    // the participant's picture, the content (the video) and, over them
    // along the lower edge, the name on its band.
    const std::shared_ptr<klplatform::HeadlessView> m_picture;
    const std::shared_ptr<klplatform::PixelPictureView> m_backgroundImage;
    // The name as the person reads it on the picture (no printed line of
    // its own), and the printed line with the state, which the desktop
    // leaves out: there the picture, the controls and the state's icon say
    // it.
    const std::shared_ptr<klplatform::ColourBoxView> m_nameBand;
    const std::shared_ptr<klplatform::TextView> m_nameField;
    const std::shared_ptr<klplatform::TextView> m_line;
    const std::shared_ptr<klplatform::ImageView> m_stateIcon;
    std::shared_ptr<klplatform::HeadlessView> m_content;
    std::shared_ptr<klplatform::HeadlessView> m_controls;
    const std::shared_ptr<int> m_notificationObject;
    bool m_hideControls = false;
    bool m_resizePosted = false;
    // The picture's size as placed last (width, height).
    std::pair<double, double> m_pictureSize{160, 120};
};

}  // namespace klgui
