// The back monitor of an incoming meeting fed by the session's real
// recorder: the service's picture of this screen reaches the widget's box,
// whose snapshot is that picture, and the widget, made by the recorder
// itself, asks the desktop process for the picture at the box's size.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "core/wire/ipc/IncomingServiceCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "gui/server/incoming/IncomingBackMonitorServices.h"
#include "gui/server/recording/CServerSessionRecorder.h"
#include "gui/server/recording/CSessionRecorder.h"
#include "gui/widgets/backmonitor/CKLWidgetBackmonitorMac.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "tests/gui/server/IncomingTestSupport.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace kltest
{
namespace incoming_back_monitor_test
{

using klgui::CServerSessionRecorder;

constexpr std::uint32_t kWidth = 48;
constexpr std::uint32_t kHeight = 27;

class IncomingBackMonitorTest : public IncomingFixture
{
protected:
    IncomingBackMonitorTest()
    {
        klgui::SetServerSessionRecorderFactory(
            [this]
            {
                klgui::RecorderEnvironment environment = klgui::IncomingRecorderEnvironment();
                environment.temporaryFolder = [this] { return temporary.Path(); };
                auto recorder = CServerSessionRecorder::Create(environment);
                made.push_back(recorder);
                return recorder;
            });
        klgui::BackMonitorServices services;
        klgui::FillIncomingBackMonitorServices(services);
        klgui::SetBackMonitorServices(services);
    }
    ~IncomingBackMonitorTest() override
    {
        klgui::SetBackMonitorServices({});
        if (const auto current = klgui::SessionManagerServer::Peek())
        {
            current->Shutdown();
        }
        mainThread.RunAll();
        made.clear();
        mainThread.RunAll();
    }

    // The service's picture of the screen (class 2, type 25): one colour.
    std::shared_ptr<klhelper::BCommand> ScreenImage(std::uint32_t sessionID)
    {
        namespace screenimage = klhelper::incomingservice::screenimage;
        auto command = std::make_shared<klhelper::BCommand>(screenimage::kType, 2, nullptr);
        command->AddParamUInt(klhelper::ipclink::ParamSessionId, sessionID);
        const std::int32_t rect[4] = {0, 0, static_cast<std::int32_t>(kWidth),
                                      static_cast<std::int32_t>(kHeight)};
        command->AddParam(screenimage::kRect, reinterpret_cast<const std::uint8_t*>(rect), 16);
        std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight * 4);
        for (std::size_t i = 0; i < pixels.size(); i += 4)
        {
            pixels[i] = 0x30;      // blue
            pixels[i + 1] = 0x60;  // green
            pixels[i + 2] = 0x90;  // red
        }
        command->AddParam(screenimage::kPixels, pixels.data(),
                          static_cast<std::int32_t>(pixels.size()));
        command->AddParamUInt(screenimage::kWidth, kWidth);
        command->AddParamUInt(screenimage::kHeight, kHeight);
        command->AddParamUInt(screenimage::kDepth, 32);
        return command;
    }

    TempDir temporary;
    std::vector<std::shared_ptr<CServerSessionRecorder>> made;
};

TEST_F(IncomingBackMonitorTest, TheRecordersPictureOfAMeetingIsTheBoxsPictureAndSnapshot)
{
    const auto session = Announce(70, 9);
    ASSERT_TRUE(session);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(session->HandleIpcCommand(ScreenImage(70)));
    mainThread.RunAll();

    const auto widget = std::dynamic_pointer_cast<klgui::CKLWidgetBackmonitorMac>(
        klgui::CWidgetManager::GetInstance()->GetWidget(klgui::kWidgetTypeBackMonitor, session));
    ASSERT_TRUE(widget) << "the recorder makes the session's back monitor";
    EXPECT_EQ(widget->GetLocalDesktop().lock(), session);
    mainThread.RunAll();
    TempDir folder;
    const std::string path = folder.File("screen.png");
    std::string why;
    const auto box = widget->GetViewController()->GetWidgetWindow();
    ASSERT_TRUE(box->WriteSnapshot(path, why)) << why;
    if (!PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    const auto read = RunPython(
        "import struct, sys, zlib\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "width, height = struct.unpack('>II', data[16:24])\n"
        "pos, idat = 8, b''\n"
        "while pos < len(data):\n"
        "    length, kind = struct.unpack('>I4s', data[pos:pos + 8])\n"
        "    if kind == b'IDAT': idat += data[pos + 8:pos + 8 + length]\n"
        "    pos += 12 + length\n"
        "raw = zlib.decompress(idat)\n"
        "print(width, height, len(raw) == height * (1 + 3 * width), raw[0], raw[1:4].hex())\n",
        {path});
    ASSERT_TRUE(read);
    // The first row's filter is 0 or 1 (Sub): either way its first pixel is
    // stored as it is.
    EXPECT_TRUE(*read == "48 27 True 0 906030\n" || *read == "48 27 True 1 906030\n") << *read;
}

}  // namespace incoming_back_monitor_test
}  // namespace kltest
