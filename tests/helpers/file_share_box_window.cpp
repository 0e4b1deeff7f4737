// Draws a session's control panel with the file-share widget's box docked
// in it through the desktop view: four files in their states (one offered
// for download, one downloading, one downloaded, one of the participant's
// own), each row with the buttons its options allow, and "Add files". The
// files come from a stand-in controller; the box is the program's own. The
// panel is grabbed as the desktop draws it (the "grab" line: the PNG and
// its report beside it). Runs where Qt finds a display, or offscreen
// (QT_QPA_PLATFORM=offscreen).
//
// Usage: kl_file_share_box_window PANEL.png
// Prints the panel's lines; exits 0 when the picture was written, 1 when
// the panel did not show in time, 2 on wrong arguments.

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "datatransfer/filesharing/FileInfoContainer.h"
#include "gui/widgets/base/KLWidgetMediator.h"
#include "gui/widgets/fileshare/KLWidgetFileInfoContainer.h"
#include "gui/widgets/fileshare/KLWidgetFileShareViewController.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/qt/DesktopView.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "tests/helpers/WindowShot.h"
#include "tests/support/datatransfer/FakeFileShareController.h"

namespace
{

namespace sharing = kldatatransceiver::FileSharing;

struct ShownFile
{
    const wchar_t* name;
    std::uint64_t size;
    std::uint32_t state;
    std::uint8_t options;
    std::uint32_t progress;
};

const ShownFile kFiles[] = {
    {L"Meeting notes.txt", 2400, sharing::FSFileStateOffered, 2, 0},
    {L"Design review.pdf", 3 * 1024 * 1024, sharing::FSFileStateDownloading, 4, 40},
    {L"Screenshot.png", 420 * 1024, sharing::FSFileStateDownloaded, 8 | 32, 100},
    {L"Budget.ods", 18 * 1024, sharing::FSFileStateOffered, 1 | 16, 0},
};

// The box's mediator without a widget: it names the box and makes it.
class TitledMediator : public klgui::KLWidgetMediator
{
public:
    TitledMediator() : KLWidgetMediator(std::weak_ptr<klgui::IKLWidgetViewMac>()) {}
    std::wstring GetTitle() const override { return L"File share"; }

protected:
    std::shared_ptr<klgui::WidgetBaseViewController> MakeViewController(bool resizable,
                                                                        bool expanded) override
    {
        return std::make_shared<klgui::KLWidgetFileShareViewController>(weak_from_this(), resizable,
                                                                        expanded);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // The interface's texts come from the source tree's tables.
    setenv("KL_RESOURCES_DIR", KL_SOURCE_RESOURCES_DIR, 0);
    SetAppDelegateInitialized(true);
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s PANEL.png\n", argv[0]);
        return 2;
    }
    const std::string panelPath = argv[1];
    int qtArgc = 1;
    if (!klplatform::StartDesktopView(qtArgc, argv))
    {
        return 1;
    }
    klplatform::MainLoop& loop = klplatform::MainLoop::Instance();
    const auto controller = std::make_shared<kltest::FakeFileShareController>();
    controller->ownerName = L"Ben Beispiel";
    std::shared_ptr<klplatform::HeadlessWindow> panel;
    std::shared_ptr<klgui::KLWidgetMediator> mediator;
    std::shared_ptr<klgui::KLWidgetFileShareViewController> box;
    loop.Post(
        [&]
        {
            mediator = std::make_shared<TitledMediator>();
            mediator->CreateViewController(false, true);
            box = std::dynamic_pointer_cast<klgui::KLWidgetFileShareViewController>(
                mediator->GetController());
            for (const ShownFile& file : kFiles)
            {
                const auto record = controller->Add(file.options, file.progress);
                record->name = file.name;
                record->size = file.size;
                record->state = file.state;
                box->AddFileShareItem(klgui::KLWidgetFileInfoContainer::Create(
                    std::make_shared<sharing::FileInfoContainer>(record, controller)));
            }
            box->SetDropAllowed(true);
            const auto window = box->GetWidgetWindow();
            // Placed as the session's panel places its boxes: at their
            // size, below the panel's own lines.
            box->SetWidgetContentWidth(kltest::kShotPanelWidth);
            const CSize size = box->GetWidgetSize();
            panel = kltest::PanelAboveBox("Remote control", static_cast<double>(size.cy));
            box->DockInPanel(panel->GetNumber());
            box->SetWidgetFrame({0, 0, kltest::kShotPanelWidth, static_cast<double>(size.cy)});
            panel->SetDockedWindows({window->GetNumber()});
            window->Show();
            panel->Show();
        });

    // A few turns once the box is docked, for the desktop view to lay the
    // panel out with it (a grab before that measured the rows' texts in a
    // box not yet at its width).
    constexpr int kSettleTurns = 4;
    int settled = 0;
    const int status = kltest::GrabWhenReady(
        loop,
        [&]
        {
            return panel && panel->IsVisible() && panel->GetState().docked.size() == 1 &&
                   ++settled > kSettleTurns;
        },
        [&]
        {
            panel->Print();
            const bool grabbed = kltest::RunWindowCommand(
                "grab " + std::to_string(panel->GetNumber()) + " " + panelPath);
            panel->Hide();
            return grabbed;
        },
        [] { return std::string("the panel did not show the file-share box in time"); });
    box.reset();
    mediator.reset();
    panel.reset();
    klplatform::StopDesktopView();
    return status;
}
