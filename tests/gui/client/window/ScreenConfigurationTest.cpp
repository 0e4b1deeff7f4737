#include "gui/client/window/ScreenConfiguration.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace klgui
{
namespace
{

TEST(ScreenConfigurationTest, OneHolderWhoseScreenStaysAliveWhileRead)
{
    const auto holder = ScreenConfiguration::GetInstance();
    ASSERT_EQ(holder, ScreenConfiguration::GetInstance());
    holder->SetActiveScreen(nullptr);
    EXPECT_EQ(holder->GetActiveScreen(), nullptr);
    EXPECT_EQ(ScreenConfiguration::BackingScaleFactor(holder->GetActiveScreen()), 1.0);

    klplatform::DisplayDescription retina;
    retina.displayID = 2;
    retina.mode->scale = 2.0f;
    auto screen = std::make_shared<const klplatform::DisplayDescription>(retina);
    holder->SetActiveScreen(screen);
    // The same screen again: still held.
    holder->SetActiveScreen(holder->GetActiveScreen());
    const std::weak_ptr<const klplatform::DisplayDescription> weak = screen;
    screen.reset();
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(ScreenConfiguration::BackingScaleFactor(holder->GetActiveScreen()), 2.0);

    klplatform::DisplayDescription modeless;
    modeless.mode.reset();
    EXPECT_EQ(ScreenConfiguration::BackingScaleFactor(
                  std::make_shared<const klplatform::DisplayDescription>(modeless)),
              1.0);

    // Readers on other threads while the screen is replaced (the sanitizer
    // build reports a race or a freed screen).
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i)
    {
        readers.emplace_back(
            [&]
            {
                while (!stop)
                {
                    const double scale =
                        ScreenConfiguration::BackingScaleFactor(holder->GetActiveScreen());
                    EXPECT_TRUE(scale == 1.0 || scale == 2.0);
                }
            });
    }
    for (int i = 0; i < 2000; ++i)
    {
        holder->SetActiveScreen(
            i % 2 ? std::make_shared<const klplatform::DisplayDescription>(retina) : nullptr);
    }
    stop = true;
    for (auto& reader : readers)
    {
        reader.join();
    }
    holder->SetActiveScreen(nullptr);
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace klgui
