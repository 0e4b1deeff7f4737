#include "platform/application/windows/menus/StatusItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"

namespace klplatform
{
namespace
{

// Each change prints the whole item again; its end prints once.
TEST(StatusItemTest, PrintsWhenMadeAfterEachChangeAndWhenGone)
{
    testing::internal::CaptureStdout();
    auto item = StatusItem::Create();
    const std::string number = std::to_string(item->GetNumber());
    item->SetMenu(std::make_shared<HeadlessMenu>(HeadlessMenu{"Status", {"About", "Quit"}}));
    item->SetImage("menubar_monochrome", true);
    item->SetEnabled(true);
    item.reset();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[status item] " + number +
                  "\n"
                  "  Image: none\n  Menu: none\n  Enabled: no\n"
                  "[status item] " +
                  number +
                  "\n"
                  "  Image: none\n  Menu: \"About\", \"Quit\"\n  Enabled: no\n"
                  "[status item] " +
                  number +
                  "\n"
                  "  Image: menubar_monochrome (template)\n  Menu: \"About\", \"Quit\"\n"
                  "  Enabled: no\n"
                  "[status item] " +
                  number +
                  "\n"
                  "  Image: menubar_monochrome (template)\n  Menu: \"About\", \"Quit\"\n"
                  "  Enabled: yes\n"
                  "[status item removed] " +
                  number + "\n");
}

// The "status-item" line chooses an entry as a click in the menu does; a
// line that cannot says why and runs nothing.
TEST(StatusItemTest, TheLineChoosesAnEntryOrSaysWhyNot)
{
    EXPECT_EQ(HandleWindowCommandLine("status-item About").refusal, "no status item");

    auto item = StatusItem::Create();
    const std::string number = std::to_string(item->GetNumber());
    item->SetMenu(
        std::make_shared<HeadlessMenu>(HeadlessMenu{"Status", {"About", "Quit Kolmarinth"}}));
    std::vector<std::string> chosen;
    item->SetMenuAction([&chosen](const std::string& entry) { chosen.push_back(entry); });

    struct Case
    {
        bool enabled;
        std::string line;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {false, "status-item About", "status item " + number + " is disabled"},
        {true, "status-item", "usage: status-item <menu entry>"},
        {true, "status-item Help",
         "no entry \"Help\" in the menu of status item " + number +
             "; entries: \"About\", \"Quit Kolmarinth\""},
        {true, "status-item Quit",
         "no entry \"Quit\" in the menu of status item " + number +
             "; entries: \"About\", \"Quit Kolmarinth\""},
        {true, "status-item Quit Kolmarinth", ""},
        {true, "status-item About", ""},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.line);
        item->SetEnabled(test.enabled);
        const WindowCommandAnswer answer = HandleWindowCommandLine(test.line);
        EXPECT_EQ(answer.acted, test.refusal.empty());
        EXPECT_EQ(answer.refusal, test.refusal);
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"Quit Kolmarinth", "About"}));
}

}  // namespace
}  // namespace klplatform
