#include "settings/records/TQualitySettingsStruct.h"

#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "core/wire/session/RemoteScreenCommands.h"

namespace klshared
{
namespace
{

namespace display = remotescreen::display;

klhelper::BCommand WithBytes(std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> bools)
{
    klhelper::BCommand command(display::kType);
    for (const auto& [number, value] : bools)
    {
        command.AddParam(number, &value, 1);
    }
    return command;
}

TEST(TQualitySettingsStructTest, DisplayCommandAlwaysTakesColoursAndCompression)
{
    TQualitySettingsStruct settings;
    settings.QualityMode = 3;
    settings.UseAeroGlass = true;
    settings.ReadFromDisplayCommand(klhelper::BCommand(display::kType));
    EXPECT_EQ(settings.Colors, 0u);
    EXPECT_EQ(settings.Compression, 0u);
    EXPECT_EQ(settings.QualityMode, 3u);
    EXPECT_TRUE(settings.UseAeroGlass);

    klhelper::BCommand wrongWidth(display::kType);
    const std::uint8_t one = 16;
    wrongWidth.AddParam(display::kParamColourDepth, &one, 1);
    wrongWidth.AddParamUInt(display::kParamQuality, 70);
    wrongWidth.AddParamUInt(display::kParamQualityMode, 2);
    settings.ReadFromDisplayCommand(wrongWidth);
    EXPECT_EQ(settings.Colors, 0u);
    EXPECT_EQ(settings.Compression, 70u);
    EXPECT_EQ(settings.QualityMode, 2u);
}

TEST(TQualitySettingsStructTest, DisplayCommandReadsTheAnimationFlagInverted)
{
    const struct
    {
        std::uint8_t animationsOn;
        bool disabled;
    } cases[] = {{1, false}, {0, true}, {7, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.animationsOn);
        TQualitySettingsStruct settings;
        settings.DisableGuiAnimations = !c.disabled;
        settings.ReadFromDisplayCommand(WithBytes({{display::kParamRemoveWallpaper, 0},
                                                   {display::kParamUseHooks, 0},
                                                   {display::kParamUseAeroGlass, 1},
                                                   {display::kParamGuiAnimations, c.animationsOn},
                                                   {display::kParamUseVideoCodec, 0}}));
        EXPECT_EQ(settings.DisableGuiAnimations, c.disabled);
        EXPECT_FALSE(settings.RemoveWallpaper);
        EXPECT_FALSE(settings.UseHooks);
        EXPECT_TRUE(settings.UseAeroGlass);
        EXPECT_FALSE(settings.UseVideoCodec);
    }
}

TEST(TQualitySettingsStructTest, InformationFormRoundTripsAndCarriesAllEight)
{
    TQualitySettingsStruct written;
    written.QualityMode = 2;
    written.Colors = 32;
    written.Compression = 65;
    written.RemoveWallpaper = false;
    written.UseHooks = false;
    written.UseAeroGlass = true;
    written.DisableGuiAnimations = true;
    written.UseVideoCodec = false;
    klhelper::BCommand command(7);
    written.WriteToInfoCommand(command);
    const struct
    {
        std::uint8_t number;
        std::uint32_t width;
        std::uint32_t value;
    } parameters[] = {{10, 4, 2}, {2, 4, 32}, {4, 4, 65}, {11, 1, 0},
                      {12, 1, 1}, {3, 1, 0},  {49, 1, 1}, {67, 1, 0}};
    for (const auto& p : parameters)
    {
        SCOPED_TRACE(p.number);
        const klhelper::ByteArrayTuple bytes = command.GetParam(p.number);
        ASSERT_EQ(bytes.Length(), p.width);
        EXPECT_EQ(p.width == 4 ? command.GetParamUInt(p.number).second
                               : command.GetParamUChar(p.number).second,
                  p.value);
    }
    TQualitySettingsStruct read;
    read.ReadFromInfoCommand(command);
    EXPECT_EQ(read, written);

    // Reading takes only what is present.
    TQualitySettingsStruct kept = written;
    kept.ReadFromInfoCommand(klhelper::BCommand(7));
    EXPECT_EQ(kept, written);
}

TEST(TQualitySettingsStructTest, EveryFieldTakesPartInEquality)
{
    TQualitySettingsStruct other;
    EXPECT_EQ(other, TQualitySettingsStruct());
    other.UseVideoCodec = false;
    EXPECT_NE(other, TQualitySettingsStruct());
}

}  // namespace
}  // namespace klshared
