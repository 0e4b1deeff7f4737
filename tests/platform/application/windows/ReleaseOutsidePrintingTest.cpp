#include "platform/application/windows/ReleaseOutsidePrinting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"

namespace klplatform
{
namespace
{

// An object whose end asks the window that shows it something, as a
// session's end closes its panel; it notes whether it ended during a print.
struct WindowAskingObject
{
    explicit WindowAskingObject(std::shared_ptr<HeadlessWindow> shownIn)
        : window(std::move(shownIn))
    {
    }
    ~WindowAskingObject()
    {
        endedWhilePrinting = HeadlessWindow::IsPrintingOnThisThread();
        window->IsVisible();
        ended = true;
    }
    std::shared_ptr<HeadlessWindow> window;
    static inline std::atomic<bool> ended{false};
    static inline std::atomic<bool> endedWhilePrinting{false};
};

// A line that looks the object up while its window prints, after which the
// object's other owner lets go (on another thread in the program, here in
// the line itself): the lookup holds the last reference.
class LookingUpLineView : public HeadlessView
{
public:
    std::optional<std::pair<std::string, std::string>> PrintedLine() const override
    {
        if (const auto object = LockOutsidePrinting(m_object))
        {
            m_owner.reset();
        }
        return std::make_pair(std::string("Line"), std::string("shown"));
    }
    void LookUpOnNextPrint(std::shared_ptr<WindowAskingObject> owner)
    {
        m_object = owner;
        m_owner = std::move(owner);
        StateChanged();
    }

private:
    std::weak_ptr<WindowAskingObject> m_object;
    mutable std::shared_ptr<WindowAskingObject> m_owner;
};

class ReleaseOutsidePrintingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetWindowPrinting(false);
        WindowAskingObject::ended = false;
        WindowAskingObject::endedWhilePrinting = false;
    }
    void TearDown() override { SetWindowPrinting(true); }

    static void RunLoopOnce()
    {
        MainLoop& loop = MainLoop::Instance();
        loop.Post([&loop] { loop.Stop(); });
        loop.Run();
    }
};

// The lookup that held the last reference does not end the object inside
// the print (its end would wait for the printing window's own mutex); the
// object ends from the loop, outside any print.
TEST_F(ReleaseOutsidePrintingTest, AnObjectWhoseLastReferenceALineHeldEndsAfterThePrint)
{
    const auto window = HeadlessWindow::Create("Meeting panel");
    window->Show();
    const auto line = std::make_shared<LookingUpLineView>();
    window->GetContentView()->AddSubview(line);

    auto printed =
        std::async(std::launch::async,
                   [&] { line->LookUpOnNextPrint(std::make_shared<WindowAskingObject>(window)); });
    ASSERT_EQ(printed.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the object ended inside the print and waits for the window's mutex";
    EXPECT_FALSE(WindowAskingObject::ended);
    RunLoopOnce();
    EXPECT_TRUE(WindowAskingObject::ended);
    EXPECT_FALSE(WindowAskingObject::endedWhilePrinting);
}

// Outside a print the lookup is a plain reference: the object ends with it.
TEST_F(ReleaseOutsidePrintingTest, OutsideAPrintTheLastReferenceEndsTheObjectAtOnce)
{
    const auto window = HeadlessWindow::Create("Meeting panel");
    auto owner = std::make_shared<WindowAskingObject>(window);
    const std::weak_ptr<WindowAskingObject> weak = owner;
    {
        const auto object = LockOutsidePrinting(weak);
        ASSERT_EQ(object, owner);
        owner.reset();
        EXPECT_FALSE(WindowAskingObject::ended);
    }
    EXPECT_TRUE(WindowAskingObject::ended);
    EXPECT_EQ(LockOutsidePrinting(weak), nullptr);
}

}  // namespace
}  // namespace klplatform
