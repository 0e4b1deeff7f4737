/*
 * Draws catalogue pictures and colours through Qt and checks their sizes, their pixels and the
 * messages reported for what is missing. Module files, colour overrides, the miss reporter and the
 * application palette outlive a single test, so the fixture notes the names a test overrides and
 * undoes the changes in its destructor. Tests therefore set overrides through SetModuleFile and
 * SetModuleColour rather than directly. Many of them end by comparing misses, which shows whether
 * a lookup fell back unnoticed.
 */
#include "platform/application/qt/QtCatalogue.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/application/windows/NamedColours.h"

namespace klplatform
{
namespace
{

// Collects what the catalogue reports missing, and leaves no reporter,
// module file or colour of its own behind.
class QtCatalogueTest : public ::testing::Test
{
protected:
    QtCatalogueTest()
    {
        SetCatalogueMissReporter([this](const std::string& message) { misses.push_back(message); });
        folder = std::string(std::getenv("KL_HOME")) + "/catalogue";
        QDir().mkpath(QString::fromStdString(folder));
    }
    ~QtCatalogueTest() override
    {
        // The reporter holds this and appends to misses, so it has to go before the members do.
        SetCatalogueMissReporter(nullptr);
        for (const std::string& name : touchedPictures)
        {
            SetCataloguePictureFile(name, "");
        }
        for (const std::string& name : touchedColours)
        {
            SetNamedColourOverride(name, std::nullopt);
        }
        // A default-built palette sets no colour of its own, so a window colour from
        // UseWindowColour does not reach the next test.
        QApplication::setPalette(QPalette());
    }

    // The name is noted before the file is set, so the destructor clears it even when a failed
    // ASSERT ends the test early. A name set several times is noted and cleared as often.
    void SetModuleFile(const std::string& name, const std::string& path)
    {
        touchedPictures.push_back(name);
        SetCataloguePictureFile(name, path);
    }

    void SetModuleColour(const std::string& name, RgbaColour colour)
    {
        touchedColours.push_back(name);
        SetNamedColourOverride(name, colour);
    }

    // The file is closed, and so flushed, when it goes out of scope, which means the returned path
    // names complete content. EXPECT is used because gtest's ASSERT macros need a function that
    // returns void.
    std::string WriteFile(const std::string& name, const QByteArray& content) const
    {
        const std::string path = folder + "/" + name;
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }

    std::string WritePng(const std::string& name, const QColor& colour, int side) const
    {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(colour);
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }

    // Plays a desktop that changes its appearance: the colour test expects a window of 0xf0 grey
    // to count as light and one of 0x20 grey as dark.
    static void UseWindowColour(const QColor& colour)
    {
        QPalette palette;
        palette.setColor(QPalette::Window, colour);
        QApplication::setPalette(palette);
    }

    std::vector<std::string> misses;
    std::string folder;
    std::vector<std::string> touchedPictures;
    std::vector<std::string> touchedColours;
};

// Only full alpha counts, so a picture that came out empty or merely faint gives false. A null
// image has no rows and gives false too.
bool HasOpaquePixel(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
    {
        for (int x = 0; x < image.width(); ++x)
        {
            if (qAlpha(image.pixel(x, y)) == 255)
            {
                return true;
            }
        }
    }
    return false;
}

// Works in device pixels, not points: a 40 by 40 picture at ratio 2.0 is 80 by 80 here, and pixel
// (40, 40) is read.
QRgb CentrePixel(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    return image.pixel(image.width() / 2, image.height() / 2);
}

const QRgb kPlaceholderColour = qRgb(0xd0, 0x20, 0xd0);

TEST_F(QtCatalogueTest, EveryPictureDrawsAtItsOwnAndAtAnAskedSizeAndRatio)
{
    const std::vector<std::string> names = CataloguePictureNames();
    ASSERT_FALSE(names.empty());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(CatalogueHasPicture(name));
        const QPixmap own = CataloguePicture(name);
        ASSERT_FALSE(own.isNull());
        EXPECT_TRUE(HasOpaquePixel(own.toImage()));

        // The size is in points and the ratio multiplies it: 24 by 12 at 2.0 gives 48 by 24
        // pixels. As 24 by 12 is not square, a square picture has to fill the asked size as well.
        const QPixmap doubled = CataloguePicture(name, QSize(24, 12), 2.0);
        EXPECT_EQ(doubled.size(), QSize(48, 24));
        EXPECT_EQ(doubled.devicePixelRatio(), 2.0);
        EXPECT_TRUE(HasOpaquePixel(doubled.toImage()));
    }
    // The crossed box for a missing picture has opaque pixels too and would pass the checks above;
    // only the empty list shows that no name fell back to it.
    EXPECT_EQ(misses, std::vector<std::string>{});
}

TEST_F(QtCatalogueTest, APictureKeepsTheSizeItsViewBoxGives)
{
    // Slices of a button are drawn side by side at their own widths.
    EXPECT_EQ(CataloguePicture("blue_button_edge").size(), QSize(6, 32));
    EXPECT_EQ(CataloguePicture("grey_button_center").size(), QSize(1, 26));
    EXPECT_EQ(CataloguePicture("waitingroom_logo").size(), QSize(580, 126));
}

TEST_F(QtCatalogueTest, ANameTheCatalogueLacksDrawsACrossedBoxAndIsReportedOnce)
{
    const struct
    {
        const char* name;
        QSize size;
        QSize drawn;
    } cases[] = {
        {"catalogue_test_absent", QSize(20, 10), QSize(20, 10)},
        {"catalogue_test_absent_unsized", QSize(), QSize(16, 16)},
        // Names that are no file name of the folder are no pictures.
        {"../pictures/connection_state_red", QSize(8, 8), QSize(8, 8)},
        {"connection_state_red.svg", QSize(8, 8), QSize(8, 8)},
        {"", QSize(8, 8), QSize(8, 8)},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        // Cleared for each case, so the single miss expected below stands for the two drawings of
        // this name alone.
        misses.clear();
        EXPECT_FALSE(CatalogueHasPicture(each.name));
        const QPixmap first = CataloguePicture(each.name, each.size);
        const QPixmap second = CataloguePicture(each.name, each.size);
        EXPECT_EQ(first.size(), each.drawn);
        const QImage image = first.toImage();
        // Both upper corners are read, (0, 0) and (19, 0) for a box of 20 by 10, so a box drawn
        // narrower than the pixmap would fail.
        EXPECT_EQ(image.pixel(0, 0), kPlaceholderColour);
        EXPECT_EQ(image.pixel(each.drawn.width() - 1, 0), kPlaceholderColour);
        ASSERT_EQ(misses.size(), 1u);
        // Searched with its quotes, so a message about catalogue_test_absent_unsized would not
        // pass for catalogue_test_absent.
        EXPECT_NE(misses[0].find(std::string("\"") + each.name + "\""), std::string::npos)
            << misses[0];
    }
    // A reporter installed later, as the log, hears a miss told before it.
    std::vector<std::string> later;
    // Replaces the fixture's reporter and refers to a local of this test. The reporter stays set
    // until the fixture's destructor, so nothing that may report a miss can run after the test
    // body ends.
    SetCatalogueMissReporter([&later](const std::string& message) { later.push_back(message); });
    CataloguePicture("catalogue_test_absent", QSize(20, 10));
    CataloguePicture("catalogue_test_absent", QSize(20, 10));
    EXPECT_EQ(later.size(), 1u);
}

TEST_F(QtCatalogueTest, AModulesOwnPngOrSvgFileWinsUntilItIsRemoved)
{
    const std::string png = WritePng("logo.png", QColor(255, 0, 0), 8);
    const std::string svg =
        WriteFile("logo.svg",
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\" "
                  "viewBox=\"0 0 8 8\"><rect width=\"8\" height=\"8\" fill=\"#00ff00\"/></svg>");
    // Taken before a module file is set, as the colour to return to once the file is removed.
    const QRgb catalogues = CentrePixel(CataloguePicture("logo_pockethelp", QSize(40, 40)));
    for (const auto& [path, colour] :
         {std::make_pair(png, qRgb(255, 0, 0)), std::make_pair(svg, qRgb(0, 255, 0))})
    {
        SCOPED_TRACE(path);
        // The second round sets the SVG over the PNG with no removal between, so replacing one
        // module file by another is covered too.
        SetModuleFile("logo_pockethelp", path);
        const QPixmap own = CataloguePicture("logo_pockethelp", QSize(40, 40), 2.0);
        EXPECT_EQ(own.size(), QSize(80, 80));
        EXPECT_EQ(CentrePixel(own), colour);
    }
    // Its own size where none is asked for.
    EXPECT_EQ(CataloguePicture("logo_pockethelp").size(), QSize(8, 8));

    SetModuleFile("logo_pockethelp", "");
    // The same size was drawn before the override and is drawn again after it, so a module picture
    // left behind in a cache would show here.
    EXPECT_EQ(CentrePixel(CataloguePicture("logo_pockethelp", QSize(40, 40))), catalogues);
    EXPECT_EQ(misses, std::vector<std::string>{});
}

TEST_F(QtCatalogueTest, AModuleFileReplacedUnderItsNameIsDrawnAnew)
{
    const std::string path = WritePng("replaced.png", QColor(255, 0, 0), 8);
    SetModuleFile("module_preferences", path);
    EXPECT_EQ(CentrePixel(CataloguePicture("module_preferences", QSize(24, 24))), qRgb(255, 0, 0));
    // Same path but another colour and a side of 9 instead of 8, and SetModuleFile is not called
    // again. The drawing itself has to notice the change; a cache that went by name and asked size
    // alone would still give red.
    WritePng("replaced.png", QColor(0, 0, 255), 9);
    EXPECT_EQ(CentrePixel(CataloguePicture("module_preferences", QSize(24, 24))), qRgb(0, 0, 255));
}

TEST_F(QtCatalogueTest, AModuleFileThatIsNoPngOrSvgLeavesTheCataloguesPicture)
{
    const std::string goodPng = WritePng("good.png", QColor(255, 0, 0), 8);
    QFile pngBytes(QString::fromStdString(goodPng));
    ASSERT_TRUE(pngBytes.open(QIODevice::ReadOnly));
    // Real PNG bytes, so the copy named logo.sh differs from a good file in its extension only,
    // and the cut one still begins as a PNG does.
    const QByteArray png = pngBytes.readAll();
    const struct
    {
        const char* what;
        std::string path;
    } cases[] = {
        {"a PNG under another extension", WriteFile("logo.sh", png)},
        {"text named .png", WriteFile("text.png", "#!/bin/sh\necho no picture\n")},
        {"a broken SVG", WriteFile("broken.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"")},
        {"a cut PNG", WriteFile("cut.png", png.left(png.size() / 2))},
        {"a relative path", "catalogue/good.png"},
        {"a folder", folder},
        {"a missing file", folder + "/missing.png"},
    };
    // The reference for the refused files below: an equal centre pixel means the catalogue's own
    // picture was drawn, not an empty pixmap or a crossed box.
    const QRgb catalogues = CentrePixel(CataloguePicture("connection_state_green", QSize(16, 16)));
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.what);
        SetModuleFile("connection_state_green", each.path);
        const QPixmap drawn = CataloguePicture("connection_state_green", QSize(16, 16));
        EXPECT_EQ(drawn.size(), QSize(16, 16));
        EXPECT_EQ(CentrePixel(drawn), catalogues);
    }
    // Told once, not at every drawing.
    EXPECT_EQ(misses.size(), 1u);
}

TEST_F(QtCatalogueTest, AColourFollowsTheDesktopsAppearanceAndAModulesColourWins)
{
    const auto named = FindNamedColour("KLColorTextColor");
    ASSERT_TRUE(named);
    // With equal light and dark values the comparisons below could not tell whether the appearance
    // was followed.
    ASSERT_NE(named->light, named->dark);
    const auto toQColor = [](const RgbaColour& value)
    { return QColor(value.red, value.green, value.blue, value.alpha); };

    UseWindowColour(QColor(0xf0, 0xf0, 0xf0));
    EXPECT_FALSE(IsDarkAppearance());
    EXPECT_EQ(CatalogueColour("KLColorTextColor"), toQColor(named->light));
    UseWindowColour(QColor(0x20, 0x20, 0x20));
    EXPECT_TRUE(IsDarkAppearance());
    EXPECT_EQ(CatalogueColour("KLColorTextColor"), toQColor(named->dark));

    // Set while the window is dark and checked again after the switch to light, so the module's
    // colour has to win in both appearances.
    SetModuleColour("KLColorTextColor", RgbaColour{1, 2, 3, 255});
    EXPECT_EQ(CatalogueColour("KLColorTextColor"), QColor(1, 2, 3));
    UseWindowColour(QColor(0xf0, 0xf0, 0xf0));
    EXPECT_EQ(CatalogueColour("KLColorTextColor"), QColor(1, 2, 3));

    // Removed while the window is light, so the light value must come back and not the dark one
    // that was in use when the override was set.
    SetNamedColourOverride("KLColorTextColor", std::nullopt);
    EXPECT_EQ(CatalogueColour("KLColorTextColor"), toQColor(named->light));
    EXPECT_EQ(misses, std::vector<std::string>{});

    // An unknown name gives magenta instead of an invalid colour. It is asked for twice, and the
    // one miss shows that the repeat is not reported.
    EXPECT_EQ(CatalogueColour("KLColorCatalogueTestAbsent"), QColor(0xff, 0x00, 0xff));
    EXPECT_EQ(CatalogueColour("KLColorCatalogueTestAbsent"), QColor(0xff, 0x00, 0xff));
    EXPECT_EQ(misses.size(), 1u);
}

// A tinted picture is the picture multiplied by the named colour where it
// is drawn, and stays see-through where it is not.
TEST_F(QtCatalogueTest, ATintedPictureIsThePictureTimesTheColour)
{
    // The white rectangle covers x from 0 to 3 of the 8 wide view box; x from 4 to 7 stays empty.
    const std::string svg =
        WriteFile("half.svg",
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\" "
                  "viewBox=\"0 0 8 8\"><rect width=\"4\" height=\"8\" fill=\"#ffffff\"/></svg>");
    SetModuleFile("logo_pockethelp", svg);
    // Fixes the colour for this test, so the expected pixel does not depend on the desktop being
    // light or dark.
    SetModuleColour("KLColorDefaultWindowBackgroundColor", RgbaColour{0x20, 0x80, 0xff, 255});

    // The picture and the colour travel in one name, joined by the word "tinted".
    const QImage tinted =
        CataloguePicture("logo_pockethelp tinted KLColorDefaultWindowBackgroundColor", QSize(8, 8))
            .toImage();
    // Stops the test on a wrong size, since the reads below need (1, 4) and (6, 4) to lie inside
    // the image.
    ASSERT_EQ(tinted.size(), QSize(8, 8));
    // In the white half each channel is 255, and 255 times the colour over 255 is the colour
    // itself, here 0x20, 0x80, 0xff.
    EXPECT_EQ(tinted.pixel(1, 4), qRgb(0x20, 0x80, 0xff)) << "white times the colour";
    EXPECT_EQ(qAlpha(tinted.pixel(6, 4)), 0) << "nothing drawn where the picture is empty";
    EXPECT_EQ(misses, std::vector<std::string>{});
}

}  // namespace
}  // namespace klplatform
