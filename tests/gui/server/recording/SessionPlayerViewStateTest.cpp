#include "gui/server/recording/SessionPlayerViewState.h"

#include <gtest/gtest.h>

namespace
{

using klgui::SessionPlayerViewState;

TEST(SessionPlayerViewStateTest, TheVideoAreaWidensTheMaximumSizeOnlyWhenShown)
{
    const struct
    {
        std::optional<double> width;
        bool hidden;
        double auxiliary;
    } cases[] = {{std::nullopt, false, 0}, {240.0, true, 0}, {240.0, false, 240}};
    for (const auto& c : cases)
    {
        SessionPlayerViewState state;
        state.videoAreaWidth = c.width;
        state.videoAreaHidden = c.hidden;
        state.remoteOriginalResolution = {1920, 1080};
        EXPECT_EQ(state.AuxiliaryAreaWidth(), c.auxiliary);
        EXPECT_EQ(state.MaximumSize(), (SessionPlayerViewState::Size{1920 + c.auxiliary, 1080}));
    }
}

}  // namespace
