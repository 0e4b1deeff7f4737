#pragma once

#include <memory>
#include <string>

#include "gui/widgets/video/tiles/views/KLWidgetVideoBaseViewController.h"

namespace klplatform
{
class ButtonView;
class TextView;
}  // namespace klplatform

namespace klgui
{

class KLWidgetVideoPending;

// The pending tile's texts over the partner's picture: the big calling
// text while the tile is large with details, the small one otherwise.
class KLWidgetVideoPendingContentViewController
{
public:
    KLWidgetVideoPendingContentViewController();

    const std::shared_ptr<klplatform::TextView>& GetBigCallingTextField() const { return m_big; }
    const std::shared_ptr<klplatform::TextView>& GetSmallCallingTextField() const
    {
        return m_small;
    }
    void ShowLargeText(bool large);

private:
    const std::shared_ptr<klplatform::TextView> m_big;
    const std::shared_ptr<klplatform::TextView> m_small;
};

// The tile of a partner who is called: the partner's picture, the calling
// text and the end-call control, which withdraws the invitation (the
// request and the partner IDs the tile was made with). Its line's state:
// "camera off, pending".
//
// Threads: the main thread.
class KLWidgetVideoPendingViewController : public KLWidgetVideoBaseViewController
{
public:
    // Not "End call", the box's own button that closes the whole call.
    static constexpr const char* kEndCallTitle = "Hang up";

    static std::shared_ptr<KLWidgetVideoPendingViewController> Create();
    ~KLWidgetVideoPendingViewController() override;

    std::shared_ptr<KLWidgetVideoPending> GetPendingVideo() const;
    // Not miniaturized and with details.
    bool IsLargeTextShown() const;
    const std::shared_ptr<KLWidgetVideoPendingContentViewController>& GetContent() const
    {
        return m_content;
    }
    const std::shared_ptr<klplatform::ButtonView>& GetEndCallButton() const
    {
        return m_endCallButton;
    }

    double MaximumContentHeight() const override { return PlaceholderHeight(); }
    std::string StateText() const override;
    // The end-call control's action.
    void EndCall();

protected:
    void RepresentedObjectChanged(const std::shared_ptr<KLWidgetVideoBase>& previous,
                                  const std::shared_ptr<KLWidgetVideoBase>& model) override;
    void ModelPropertyChanged(KLWidgetVideoProperty property) override;

private:
    KLWidgetVideoPendingViewController();

    const std::shared_ptr<KLWidgetVideoPendingContentViewController> m_content;
    const std::shared_ptr<klplatform::ButtonView> m_endCallButton;
};

}  // namespace klgui
