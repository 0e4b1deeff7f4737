// The desktop process's answers to the whiteboard's screenshot request
// (class 1, type 18) as the widget core reads them: a run of whole command
// records. The first is taken as the answer to an outstanding request, the
// rest arrive without one. Whatever arrives, a picture is handed on only
// with positive sides and exactly width × height × 4 bytes of pixels, and
// only once per request.
#include <cstdint>
#include <memory>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "gui/widgets/whiteboard/IKLWidgetWhiteboard.h"
#include "gui/widgets/whiteboard/ScreenshotAnswer.h"
#include "tests/support/FakeIpcEndpoint.h"

namespace whiteboard_screenshot_answer_fuzz
{

// The widget core without a platform part.
class UnshownWhiteboard : public klgui::IKLWidgetWhiteboard
{
public:
    void SetView(const std::weak_ptr<klgui::IKLWidgetView>&) override {}
    std::shared_ptr<klgui::IKLWidgetView> GetView() const override { return nullptr; }
    void ReceivedDrawCommand(const klhelper::BCommand&) override {}
    void SetOverlayEnabled(bool) override {}
    int saved = 0;

protected:
    void SaveScreenshot(const klgui::ScreenshotPicture& picture) override
    {
        klfuzz::Require(picture.width > 0 && picture.height > 0);
        klfuzz::Require(picture.pixels.size() == static_cast<std::uint64_t>(picture.width) *
                                                     static_cast<std::uint64_t>(picture.height) *
                                                     4);
        ++saved;
    }
};

}  // namespace whiteboard_screenshot_answer_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    auto widget = std::make_shared<whiteboard_screenshot_answer_fuzz::UnshownWhiteboard>();
    widget->SetSelf(widget);
    const auto endpoint = std::make_shared<kltest::FakeIpcEndpoint>(4, 1 | 2 | 4);
    kltest::ScopedSessionEndpoint installed{endpoint};
    klfuzz::Require(widget->RequestScreenshot(false));
    klfuzz::ForEachCommandRecord(
        data, size, 8,
        [&widget](const klhelper::BCommand& command)
        {
            klgui::ScreenshotPicture picture;
            const auto result = klgui::ReadScreenshotAnswer(command, picture);
            klfuzz::Require(result != klgui::ScreenshotAnswerResult::kOk ||
                            picture.pixels.size() ==
                                static_cast<std::uint64_t>(picture.width) *
                                    static_cast<std::uint64_t>(picture.height) * 4);
            widget->ReceivedScreenshotCommand(std::make_shared<klhelper::BCommand>(command));
        });
    klfuzz::Require(widget->saved <= 1);
    return 0;
}
