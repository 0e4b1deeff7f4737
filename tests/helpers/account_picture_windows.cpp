// Draws the windows that show an account's picture beside their text
// through the desktop view: a notification window ("Anna Asker is online")
// and a message box, each handed the same picture of its own pixels (a
// 64 × 64 face drawn here, as the picture loader would hand in a
// downloaded one). Each window is grabbed as the desktop draws it (the
// "grab" line: the PNG and its report beside it), and the notification
// window is also written by the model's own "snapshot" line. Runs where Qt
// finds a display, or offscreen (QT_QPA_PLATFORM=offscreen).
//
// Usage: kl_account_picture_windows NOTICE.png BOX.png SNAPSHOT.png
// Prints each window's picture line; exits 0 when the three pictures were
// written, 1 when a window did not show in time, 2 on wrong arguments.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/mainwindow/boxes/CMessageBoxController.h"
#include "gui/mainwindow/boxes/MessageBoxContent.h"
#include "gui/mainwindow/notifications/LegacyNotificationWindowController.h"
#include "gui/mainwindow/notifications/NotificationData.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/qt/DesktopView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/PicturePixels.h"
#include "tests/helpers/WindowShot.h"

namespace
{

constexpr const char* kAccount = "anna@loopback.test";

// A head and shoulders in front of a blue ground, smoothed at the edges:
// the colours the check reads are the ground's (corners), the face's
// (centre of the head) and the shoulders' (bottom middle).
std::shared_ptr<const klplatform::PicturePixels> Face()
{
    constexpr int kSide = 64;
    auto pixels = std::make_shared<klplatform::PicturePixels>();
    pixels->width = kSide;
    pixels->height = kSide;
    const auto mix = [](std::uint32_t below, std::uint32_t above, double share)
    {
        std::uint32_t result = 0xff000000u;
        for (int shift : {16, 8, 0})
        {
            const double a = (above >> shift) & 0xff;
            const double b = (below >> shift) & 0xff;
            result |= static_cast<std::uint32_t>(std::lround(b + (a - b) * share)) << shift;
        }
        return result;
    };
    for (int y = 0; y < kSide; ++y)
    {
        for (int x = 0; x < kSide; ++x)
        {
            const double px = x + 0.5;
            const double py = y + 0.5;
            std::uint32_t colour = 0xff3a6ea5u;
            // Shoulders: the upper half of an ellipse around the bottom
            // middle.
            const double shoulders = std::hypot((px - 32) / 26, (py - 66) / 22) * 22 - 22;
            colour = mix(colour, 0xff2d3e50u, std::clamp(0.5 - shoulders, 0.0, 1.0));
            const double head = std::hypot(px - 32, py - 25) - 13;
            colour = mix(colour, 0xfff2c9a0u, std::clamp(0.5 - head, 0.0, 1.0));
            pixels->argb.push_back(colour);
        }
    }
    return pixels;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s NOTICE.png BOX.png SNAPSHOT.png\n", argv[0]);
        return 2;
    }
    const std::string noticePath = argv[1];
    const std::string boxPath = argv[2];
    const std::string snapshotPath = argv[3];
    int qtArgc = 1;
    if (!klplatform::StartDesktopView(qtArgc, argv))
    {
        return 1;
    }
    klplatform::MainLoop& loop = klplatform::MainLoop::Instance();
    const auto face = Face();
    const std::string label = std::string("Picture ") + kAccount;

    std::shared_ptr<klgui::LegacyNotificationWindowController> notice;
    std::shared_ptr<klgui::MessageBoxContent> box;
    loop.Post(
        [&]
        {
            auto data = klgui::NotificationData::Create();
            data->title = L"Anna Asker";
            data->informativeText = L"is online now.";
            data->notificationTimeout = 0;
            data->image.pixels = face;
            data->image.account = kAccount;
            notice =
                klgui::LegacyNotificationWindowController::ShowNotificationWithData(data, nullptr);
            box = klgui::MessageBoxContent::Create();
            box->SetTitle(L"Screen sharing");
            box->SetMessage(L"Anna Asker asks to see your screen.");
            box->SetButtonTitle(0, std::wstring(L"Allow"));
            box->SetButtonTitle(1, std::wstring(L"Deny"));
            box->SetAccountPicture(klgui::MessageBoxContent::AccountPicture{kAccount, "", face});
            box->ShowMessageBox();
        });

    std::shared_ptr<klplatform::HeadlessWindow> noticeWindow;
    std::shared_ptr<klplatform::HeadlessWindow> boxWindow;
    const int status = kltest::GrabWhenReady(
        loop,
        [&]
        {
            noticeWindow = notice ? notice->GetWindow() : nullptr;
            const auto controller = box ? box->GetController() : nullptr;
            boxWindow = controller ? controller->GetWindow() : nullptr;
            const auto noticeLine = noticeWindow ? noticeWindow->GetLabel(label) : std::nullopt;
            const auto boxLine = boxWindow ? boxWindow->GetLabel(label) : std::nullopt;
            if (!noticeWindow || !boxWindow || !noticeWindow->IsVisible() ||
                !boxWindow->IsVisible() || !noticeLine || !boxLine)
            {
                return false;
            }
            std::printf("notice %s: %s\nbox %s: %s\n", label.c_str(), noticeLine->c_str(),
                        label.c_str(), boxLine->c_str());
            return true;
        },
        [&]
        {
            const std::string noticeNumber = std::to_string(noticeWindow->GetNumber());
            const bool written =
                kltest::RunWindowCommand("grab " + noticeNumber + " " + noticePath) &&
                kltest::RunWindowCommand("grab " + std::to_string(boxWindow->GetNumber()) + " " +
                                         boxPath) &&
                kltest::RunWindowCommand("snapshot " + noticeNumber + " " + snapshotPath);
            box->CloseMessageBox(-1);
            notice->Close();
            return written;
        },
        [] { return std::string("the windows did not show the picture in time"); });
    notice.reset();
    box.reset();
    klplatform::StopDesktopView();
    return status;
}
