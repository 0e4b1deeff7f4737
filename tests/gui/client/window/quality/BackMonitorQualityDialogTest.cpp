#include "gui/client/window/quality/BackMonitorQualityDialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/events/NotificationCenter.h"
#include "gui/client/window/quality/CustomSettingsController.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{
namespace
{

// The shown windows with an OK button, in the order of their numbers.
std::vector<std::shared_ptr<klplatform::HeadlessWindow>> ShownDialogs()
{
    std::vector<std::shared_ptr<klplatform::HeadlessWindow>> shown;
    for (const auto& window : klplatform::HeadlessWindow::All())
    {
        if (window->IsVisible() && window->IsButtonEnabled("OK").has_value())
        {
            shown.push_back(window);
        }
    }
    return shown;
}

// One dialog at a time: a second one drops the first, whose OK then hands
// nothing back; the OK of the one open hands its record back once, and a
// later notice of another dialog reaches no one.
TEST(BackMonitorQualityDialogTest, OnlyTheOpenDialogsOkHandsItsRecordBackOnce)
{
    klshared::TQualitySettingsStruct record;
    record.QualityMode = 3;
    record.Colors = 16;
    std::vector<klshared::TQualitySettingsStruct> first;
    std::vector<klshared::TQualitySettingsStruct> second;
    ShowBackMonitorQualityDialog(record, [&first](const auto& edited) { first.push_back(edited); });
    ASSERT_EQ(ShownDialogs().size(), 1u);
    const auto dropped = ShownDialogs()[0];
    ShowBackMonitorQualityDialog(record,
                                 [&second](const auto& edited) { second.push_back(edited); });
    EXPECT_FALSE(dropped->IsVisible());
    const auto shown = ShownDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0]->EditTextField("Colours", "3"));
    EXPECT_TRUE(shown[0]->Press("OK"));
    EXPECT_TRUE(first.empty());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].Colors, 32u);
    EXPECT_EQ(second[0].QualityMode, 3u);

    NotificationCenter::DefaultCenter().Post(kQualitySettingsChangedNotification);
    EXPECT_EQ(second.size(), 1u);
}

}  // namespace
}  // namespace klgui
