#pragma once

#include <memory>
#include <string>

#include "gui/widgets/base/IKLWidgetView.h"

namespace klgui
{

class KLWidgetMediator;
class WidgetBaseViewController;

// The widget view bound to this platform's window layer: it holds the
// widget's mediator, which owns the view controller (a window docked in the
// control panel, or a standalone window). Every concrete widget derives
// from this first and from its IKLWidget class second; GetView of the
// widget returns the object itself.
//
// Threads: any; every access to the mediator or the view controller runs on
// the main thread (MainThreadCall), the queries waiting for it. The
// destructor removes the view controller from the panel on the main thread
// (waiting) and hands the mediator to the main thread.
class IKLWidgetViewMac : public IKLWidgetView
{
public:
    IKLWidgetViewMac(std::weak_ptr<IControl> control, int resizeMode, bool collapsed);
    ~IKLWidgetViewMac() override;

    bool HasViewController() const override;
    bool IsDocked() const override;
    bool IsHidden() const override;
    void Hide(bool remember) override;
    void Unhide(bool onlyIfShownBefore) override;
    void ToggleExpansion() override;
    void CreateView() override;
    void FlashTitle(int count) override;
    void OnExpansionStateChanged() override;
    void OnMenuWillShow() override;

    // Each widget makes its own mediator (holding the widget weakly) and
    // has it make the view controller.
    virtual void CreateMediator(bool resizable, bool collapsed) = 0;

    // "Close <title>" of the header menu; the "IDS_CLOSE" text when the
    // translated text cannot be formatted.
    std::wstring GetCloseItemTitle() const;
    // The close item's title from the translated `format` ("Close %1%"):
    // the "IDS_CLOSE" text, logged, when `format` cannot take the title.
    static std::wstring FormatCloseItemTitle(const std::wstring& format, const std::wstring& title);
    std::shared_ptr<KLWidgetMediator> GetMediator() const;
    std::shared_ptr<WidgetBaseViewController> GetViewController() const;

protected:
    void SetMediator(std::shared_ptr<KLWidgetMediator> mediator);

private:
    mutable std::mutex m_mediatorMutex;
    std::shared_ptr<KLWidgetMediator> m_mediator;
};

}  // namespace klgui
