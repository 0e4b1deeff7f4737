#include "gui/widgets/video/layout/KLVideoLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/video/layout/KLVideoCollectionView.h"
#include "gui/widgets/video/layout/KLVideoDockedLayout.h"
#include "gui/widgets/video/layout/KLVideoGridView.h"
#include "gui/widgets/video/layout/KLVideoLayoutView.h"

namespace klgui
{
namespace
{

std::string Describe(const KLVideoRect& rect)
{
    return "(" + std::to_string(rect.x) + ", " + std::to_string(rect.y) + ", " +
           std::to_string(rect.width) + ", " + std::to_string(rect.height) + ")";
}

std::string Describe(const std::vector<KLVideoRect>& rects)
{
    std::string text;
    for (const KLVideoRect& rect : rects)
    {
        text += Describe(rect) + " ";
    }
    return text;
}

// The layout as the video widget configures it: no forced columns, the
// pictures' aspect ratio, half the content width as the smallest tile and
// the docked algorithm.
KLVideoLayout DockedStripLayout(float aspectRatio, std::uint32_t forcedColumns = 0)
{
    KLVideoLayout layout;
    layout.SetForcedNumberOfColumns(forcedColumns);
    layout.SetAspectRatio(aspectRatio);
    layout.SetMinimumVideoWidth(150);
    layout.SetAlgorithm(&KLVideoDockedLayout::Algorithm());
    return layout;
}

// A strip 300 points wide on a screen whose visible height is 900 (a third:
// 300). Worked out by hand: columns = min(videos, 2); width = 300 / columns;
// height = width / 1.5; rows = ceil(videos / columns); when rows exceed
// floor(300 / height) the strip scrolls and the same is done for 285 (300
// less the 15-point scroller).
TEST(KLVideoDockedLayoutTest, TheStripsFramesForZeroToNineVideos)
{
    const KLVideoRect screen{0, 40, 1440, 900};
    const struct
    {
        std::uint32_t videos;
        KLVideoLayoutInfo expected;
    } cases[] = {
        // No video: one column of the full width and no rows.
        {0, {1, 0, {300, 200}}},
        // One tile 300 × 200: one row fits a third of 900.
        {1, {1, 1, {300, 200}}},
        {2, {2, 1, {150, 100}}},
        {3, {2, 2, {150, 100}}},
        {4, {2, 2, {150, 100}}},
        // Three rows of 100 fill the third exactly.
        {5, {2, 3, {150, 100}}},
        {6, {2, 3, {150, 100}}},
        // Four rows do not fit: tiles of (285 / 2) × (142.5 / 1.5).
        {7, {2, 4, {142.5f, 95}}},
        {8, {2, 4, {142.5f, 95}}},
        {9, {2, 5, {142.5f, 95}}},
    };
    const KLVideoLayout layout = DockedStripLayout(1.5f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.videos);
        const KLVideoLayoutInfo info =
            layout.VideoLayoutInfoWithContainerSize({300, 1000}, c.videos, screen);
        EXPECT_EQ(info.numberOfColumns, c.expected.numberOfColumns);
        EXPECT_EQ(info.numberOfRows, c.expected.numberOfRows);
        EXPECT_EQ(info.videoSize, c.expected.videoSize)
            << info.videoSize.width << " x " << info.videoSize.height;
    }
}

TEST(KLVideoDockedLayoutTest, ForcedColumnsScreenlessWindowsAndTheMinimumSizes)
{
    const KLVideoRect screen{0, 0, 1440, 900};
    const struct
    {
        const char* what;
        KLVideoLayout layout;
        std::uint32_t videos;
        KLVideoRect screen;
        KLVideoLayoutInfo expected;
    } cases[] = {
        {"three forced columns and one video",
         DockedStripLayout(1.5f, 3),
         1,
         screen,
         {3, 1, {100, 200.0f / 3}}},
        {"four forced columns and nine videos",
         DockedStripLayout(1.5f, 4),
         9,
         screen,
         {4, 3, {75, 50}}},
        // No screen: no row fits, so the scroller's width is always taken.
        {"no screen", DockedStripLayout(1.5f), 1, {}, {1, 1, {285, 190}}},
        {"the widget's 4:3", DockedStripLayout(4.0f / 3), 2, screen, {2, 1, {150, 112.5f}}},
        {"no algorithm", KLVideoLayout(), 4, screen, {0, 0, {0, 0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const KLVideoLayoutInfo info =
            c.layout.VideoLayoutInfoWithContainerSize({300, 400}, c.videos, c.screen);
        EXPECT_EQ(info.numberOfColumns, c.expected.numberOfColumns);
        EXPECT_EQ(info.numberOfRows, c.expected.numberOfRows);
        EXPECT_FLOAT_EQ(info.videoSize.width, c.expected.videoSize.width);
        EXPECT_FLOAT_EQ(info.videoSize.height, c.expected.videoSize.height);
    }

    KLVideoLayout layout = DockedStripLayout(1.5f);
    layout.SetInset(15);
    layout.SetSpacing(20);
    layout.SetForcedNumberOfRows(7);
    EXPECT_EQ(layout.GetForcedNumberOfRows(), 7u);
    // (150, (150 − 30) / 1.5 + 20) and, half a scroller narrower,
    // (142.5, (142.5 − 30) / 1.5 + 20).
    EXPECT_EQ(layout.MinimumVideoSize(), (KLVideoSize{150, 100}));
    EXPECT_EQ(layout.MinimumVideoSizeWithScroller(), (KLVideoSize{142.5f, 95}));
    // Inset and spacing do not enter the tiles.
    EXPECT_EQ(layout.VideoLayoutInfoWithContainerSize({300, 400}, 2, screen).videoSize,
              (KLVideoSize{150, 100}));

    // At most a third of the visible height; a tile without height cuts no
    // rows and a screen without height fits none.
    const struct
    {
        KLVideoSize tile;
        float visibleHeight;
        std::uint32_t rows;
    } maxima[] = {{{0, 100}, 900, 3},        {{0, 101}, 900, 2}, {{0, 301}, 900, 0},
                  {{0, 0}, 900, UINT32_MAX}, {{0, 0}, 0, 0},     {{0, 100}, 0, 0}};
    for (const auto& m : maxima)
    {
        SCOPED_TRACE(std::to_string(m.tile.height) + " in " + std::to_string(m.visibleHeight));
        EXPECT_EQ(KLVideoDockedLayout::MaximumNumberOfRowsWithVideoSize(
                      m.tile, {0, 0, 100, m.visibleHeight}),
                  m.rows);
    }
}

TEST(KLVideoDockedLayoutTest, TheStripPlacesItsTilesInRowsFromTheTop)
{
    const auto strip = std::make_shared<KLVideoCollectionView>();
    std::vector<std::shared_ptr<klplatform::HeadlessView>> tiles;
    for (int i = 0; i < 5; ++i)
    {
        tiles.push_back(std::make_shared<klplatform::HeadlessView>());
    }
    strip->SetItemViews(tiles);
    strip->SetVideoLayoutInfo({2, 3, {150, 100}});
    EXPECT_EQ(strip->GetFrame(), (klplatform::WindowFrame{0, 0, 300, 300}));
    const klplatform::WindowFrame expected[] = {{0, 200, 150, 100},
                                                {150, 200, 150, 100},
                                                {0, 100, 150, 100},
                                                {150, 100, 150, 100},
                                                {0, 0, 150, 100}};
    for (std::size_t i = 0; i < tiles.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(tiles[i]->GetFrame(), expected[i]);
        EXPECT_EQ(tiles[i]->GetSuperview().get(), strip.get());
    }
    // New tiles replace the old ones.
    strip->SetItemViews({tiles[4]});
    EXPECT_EQ(strip->GetSubviews().size(), 1u);
    EXPECT_FALSE(tiles[0]->GetSuperview());
    EXPECT_EQ(tiles[4]->GetFrame(), (klplatform::WindowFrame{0, 0, 150, 100}));
}

std::vector<KLVideoGridTile> TilesOfWidth(const std::vector<float>& widths)
{
    std::vector<KLVideoGridTile> tiles;
    for (const float width : widths)
    {
        tiles.push_back(
            {std::make_shared<klplatform::HeadlessView>(), [width](KLVideoSize available) {
                 return KLVideoSize{width, available.height};
             }});
    }
    return tiles;
}

// A grid 640 × 310 with rows of 155 and tiles 200 wide: three to a row.
// Worked out by hand: row k's right edge is (640 + its width) / 2; tiles go
// leftwards from it; rows from y = 155 downwards.
TEST(KLVideoGridTest, TheCallGridsFramesForOneToNineTiles)
{
    const std::vector<std::vector<KLVideoRect>> expected = {
        {{220, 155, 200, 155}},
        {{320, 155, 200, 155}, {120, 155, 200, 155}},
        {{420, 155, 200, 155}, {220, 155, 200, 155}, {20, 155, 200, 155}},
        {{420, 155, 200, 155}, {220, 155, 200, 155}, {20, 155, 200, 155}, {220, 0, 200, 155}},
        {{420, 155, 200, 155},
         {220, 155, 200, 155},
         {20, 155, 200, 155},
         {320, 0, 200, 155},
         {120, 0, 200, 155}},
        {{420, 155, 200, 155},
         {220, 155, 200, 155},
         {20, 155, 200, 155},
         {420, 0, 200, 155},
         {220, 0, 200, 155},
         {20, 0, 200, 155}},
        // A third row lies below the grid.
        {{420, 155, 200, 155},
         {220, 155, 200, 155},
         {20, 155, 200, 155},
         {420, 0, 200, 155},
         {220, 0, 200, 155},
         {20, 0, 200, 155},
         {220, -155, 200, 155}},
        {{420, 155, 200, 155},
         {220, 155, 200, 155},
         {20, 155, 200, 155},
         {420, 0, 200, 155},
         {220, 0, 200, 155},
         {20, 0, 200, 155},
         {320, -155, 200, 155},
         {120, -155, 200, 155}},
        {{420, 155, 200, 155},
         {220, 155, 200, 155},
         {20, 155, 200, 155},
         {420, 0, 200, 155},
         {220, 0, 200, 155},
         {20, 0, 200, 155},
         {420, -155, 200, 155},
         {220, -155, 200, 155},
         {20, -155, 200, 155}}};
    const KLVideoSize sizes[] = {{200, 155}, {400, 155}, {600, 155}, {600, 310}, {600, 310},
                                 {600, 310}, {600, 310}, {600, 310}, {600, 310}};
    for (std::size_t count = 1; count <= 9; ++count)
    {
        SCOPED_TRACE(count);
        const auto tiles = TilesOfWidth(std::vector<float>(count, 200));
        EXPECT_EQ(KLVideoGridView::SizeWithSize({640, 310}, 155, tiles), sizes[count - 1]);
        const auto frames = KLVideoGridView::TileFrames({640, 310}, 155, tiles);
        EXPECT_EQ(frames, expected[count - 1]) << Describe(frames);
    }
}

TEST(KLVideoGridTest, RowsBreakWhereTheWidthIsExceededAndFramesAreWholePoints)
{
    KLVideoGridView::RowWidths rows;
    EXPECT_EQ(KLVideoGridView::SizeWithSize({250, 0}, 100, TilesOfWidth({100, 100, 100}), &rows),
              (KLVideoSize{200, 200}));
    EXPECT_EQ(rows, (KLVideoGridView::RowWidths{{1, 200}, {2, 100}}));
    // A tile that fills the rest of a row exactly stays in it.
    EXPECT_EQ(KLVideoGridView::SizeWithSize({250, 0}, 100, TilesOfWidth({150, 100}), &rows),
              (KLVideoSize{250, 100}));
    EXPECT_EQ(rows, (KLVideoGridView::RowWidths{{1, 250}}));
    EXPECT_EQ(KLVideoGridView::SizeWithSize({250, 0}, 100, {}, &rows), (KLVideoSize{0, 0}));
    EXPECT_TRUE(rows.empty());

    // 4:3 tiles of 155: 206.67 wide. The row of 620 ends at 630; each tile
    // is rounded out to whole points and the next starts at its left edge.
    const auto frames = KLVideoGridView::TileFrames(
        {640, 310}, 155, TilesOfWidth({155.0f * 4 / 3, 155.0f * 4 / 3, 155.0f * 4 / 3}));
    EXPECT_EQ(frames, (std::vector<KLVideoRect>{
                          {423, 155, 207, 155}, {216, 155, 207, 155}, {9, 155, 207, 155}}))
        << Describe(frames);
}

TEST(KLVideoGridTest, TooManyModelsDropTheInviteTilesFirstThenTheLast)
{
    // "I" stands for an invite tile.
    const std::function<bool(const std::string&)> notInvite = [](const std::string& model)
    { return model != "I"; };
    const struct
    {
        std::vector<std::string> models;
        std::uint32_t maximum;
        std::vector<std::string> shown;
    } cases[] = {
        {{"1", "2", "I", "3", "4", "5", "6", "7", "8", "9", "I"},
         9,
         {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
         9,
         {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        // Not too many: the invite tile stays.
        {{"1", "I"}, 9, {"1", "I"}},
        {{"1", "2", "3", "I"}, 0, {"1", "2", "3", "I"}},
        {{"1", "I", "2", "I"}, 3, {"1", "2"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.models.size());
        EXPECT_EQ(KLVideoGridView::ShownModels(c.models, c.maximum, notInvite), c.shown);
    }
    EXPECT_EQ(KLVideoGridView::ShownModels<std::string>({"1", "I", "2"}, 2, nullptr),
              (std::vector<std::string>{"1", "I"}));
}

TEST(KLVideoGridTest, TheGridPlacesItsTilesViewsAndFollowsItsSize)
{
    const auto grid = std::make_shared<KLVideoGridView>();
    grid->SetSingleVideoHeight(155);
    grid->SetFrame({0, 0, 640, 310});
    auto tiles = TilesOfWidth({200, 200});
    grid->SetSingleVideoTiles(tiles);
    EXPECT_EQ(tiles[0].view->GetFrame(), (klplatform::WindowFrame{320, 155, 200, 155}));
    EXPECT_EQ(tiles[1].view->GetSuperview().get(), grid.get());
    grid->SetFrame({0, 0, 440, 310});
    EXPECT_EQ(tiles[0].view->GetFrame(), (klplatform::WindowFrame{220, 155, 200, 155}));
    grid->SetSingleVideoTiles(TilesOfWidth({100}));
    EXPECT_FALSE(tiles[0].view->GetSuperview());
    EXPECT_EQ(grid->GetSubviews().size(), 1u);
}

// The call area 640 × 480: a bar of 40 at the top, the grid below it as high
// as its tiles, the maximized content between them.
TEST(KLVideoCallAreaTest, TheBarIsCentredTheGridFitsItsTilesTheContentTakesTheRest)
{
    const struct
    {
        const char* what;
        KLVideoRect area;
        KLVideoRect bar;
        KLVideoRect grid;
        float gridHeight;
        KLVideoCallAreaFrames expected;
    } cases[] = {
        {"two rows of tiles",
         {0, 0, 640, 480},
         {0, 440, 200, 40},
         {0, 0, 10, 10},
         310,
         {{220, 440, 200, 40}, {0, 0, 640, 310}, {0, 310, 640, 130}}},
        {"one row, the grid lifted",
         {0, 0, 640, 480},
         {5, 440, 200, 40},
         {0, 12, 10, 10},
         155,
         {{220, 440, 200, 40}, {0, 12, 640, 155}, {0, 167, 640, 285}}},
        // Centred in the area's own coordinates wherever it lies.
        {"area moved, odd bar",
         {100, 50, 640, 480},
         {0, 440, 201, 40},
         {0, 0, 10, 10},
         0,
         {{219, 440, 202, 40}, {0, 0, 640, 0}, {0, 0, 640, 440}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const KLVideoCallAreaFrames frames =
            KLVideoLayoutView::CallAreaFrames(c.area, c.bar, c.grid, c.gridHeight, {0, 99, 640, 1});
        EXPECT_EQ(frames.buttonBar, c.expected.buttonBar) << Describe(frames.buttonBar);
        EXPECT_EQ(frames.grid, c.expected.grid) << Describe(frames.grid);
        EXPECT_EQ(frames.maximizedContent, c.expected.maximizedContent)
            << Describe(frames.maximizedContent);
    }

    // The view places the widget's views, with the grid's own measure.
    const auto area = std::make_shared<KLVideoLayoutView>();
    const auto bar = std::make_shared<klplatform::HeadlessView>();
    bar->SetFrame({0, 440, 200, 40});
    const auto grid = std::make_shared<KLVideoGridView>();
    grid->SetSingleVideoHeight(155);
    grid->SetSingleVideoTiles(TilesOfWidth({200, 200, 200, 200}));
    const auto content = std::make_shared<klplatform::HeadlessView>();
    area->SetVideoViews(bar, grid, content);
    area->SetFrame({0, 0, 640, 480});
    EXPECT_EQ(bar->GetFrame(), (klplatform::WindowFrame{220, 440, 200, 40}));
    EXPECT_EQ(grid->GetFrame(), (klplatform::WindowFrame{0, 0, 640, 310}));
    EXPECT_EQ(content->GetFrame(), (klplatform::WindowFrame{0, 310, 0, 130}));
    // One to nine tiles of 200 in the 640-point area: up to three fill one
    // row of 155, more two rows (a third row stays below the grid).
    for (std::size_t count = 1; count <= 9; ++count)
    {
        SCOPED_TRACE(count);
        grid->SetSingleVideoTiles(TilesOfWidth(std::vector<float>(count, 200)));
        area->ResizeSubviews();
        const double gridHeight = count <= 3 ? 155 : 310;
        EXPECT_EQ(grid->GetFrame(), (klplatform::WindowFrame{0, 0, 640, gridHeight}));
        EXPECT_EQ(content->GetFrame(),
                  (klplatform::WindowFrame{0, gridHeight, 0, 480 - gridHeight - 40}));
        EXPECT_EQ(bar->GetFrame(), (klplatform::WindowFrame{220, 440, 200, 40}));
    }
    // A view that went is left out.
    area->SetVideoViews(bar, {}, {});
    area->SetFrame({0, 0, 400, 480});
    EXPECT_EQ(bar->GetFrame(), (klplatform::WindowFrame{100, 440, 200, 40}));
}

}  // namespace
}  // namespace klgui
