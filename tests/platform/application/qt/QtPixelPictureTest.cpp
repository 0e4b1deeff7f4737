#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/application/qt/QtCatalogue.h"
#include "platform/application/qt/window/QtWindowView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "tests/platform/application/qt/QtViewFixture.h"

namespace klplatform
{
namespace
{

class QtPixelPictureTest : public QtViewFixture
{
protected:
    QWidget* PictureWidget(QWidget* window, const char* name)
    {
        return window ? window->findChild<QWidget*>(QString::fromUtf8(name)) : nullptr;
    }
    static QImage Grabbed(QWidget* widget)
    {
        QApplication::processEvents();
        return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
};

// Four quadrants: red, green above; blue, half-transparent black below.
std::shared_ptr<const PicturePixels> Quadrants(int side)
{
    auto pixels = std::make_shared<PicturePixels>();
    pixels->width = side;
    pixels->height = side;
    for (int y = 0; y < side; ++y)
    {
        for (int x = 0; x < side; ++x)
        {
            const bool left = x < side / 2;
            pixels->argb.push_back(y < side / 2 ? (left ? 0xffff0000u : 0xff00ff00u)
                                                : (left ? 0xff0000ffu : 0x80000000u));
        }
    }
    return pixels;
}

// An account's picture is its pixmap at its frame: the widget lies where the
// frame says (origin bottom left in the model, top left in Qt), shows the
// pixels scaled over it with their alpha, and the placeholder by name while
// it has none.
TEST_F(QtPixelPictureTest, APictureViewIsItsPixmapAtItsFrame)
{
    const auto window = HeadlessWindow::Create("Qt Faces");
    window->SetFrame({100, 100, 200, 120});
    const auto picture =
        std::make_shared<PixelPictureView>("anna", "ApplicationIcon", Quadrants(64));
    picture->SetFrame({10, 70, 40, 40});
    window->GetContentView()->AddSubview(picture);
    window->Show();
    QWidget* shown = Shown(window);
    ASSERT_NE(shown, nullptr);
    QWidget* widget = PictureWidget(shown, "Picture anna");
    ASSERT_NE(widget, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(widget->size(), QSize(40, 40));
    const QPoint topLeft = widget->mapTo(widget->window(), QPoint(0, 0));
    const QPoint contentTopLeft = widget->parentWidget()->mapTo(widget->window(), QPoint(0, 0));
    EXPECT_EQ(topLeft - contentTopLeft, QPoint(10, 120 - 70 - 40));

    QImage image = Grabbed(widget);
    ASSERT_EQ(image.size(), QSize(40, 40));
    EXPECT_EQ(image.pixel(8, 8), 0xffff0000u);
    EXPECT_EQ(image.pixel(32, 8), 0xff00ff00u);
    EXPECT_EQ(image.pixel(8, 32), 0xff0000ffu);
    // Half-transparent black over whatever lies below: darker, not black.
    const QRgb blended = image.pixel(32, 32);
    EXPECT_LT(qRed(blended), 200);
    EXPECT_GT(qRed(blended), 0);

    // The placeholder by name, as the catalogue draws it at the frame.
    picture->SetPixels(nullptr);
    view->Flush();
    image = Grabbed(widget);
    const QImage placeholder = CataloguePicture("ApplicationIcon", QSize(40, 40))
                                   .toImage()
                                   .convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(placeholder.isNull());
    int same = 0;
    for (int y = 0; y < 40; ++y)
    {
        for (int x = 0; x < 40; ++x)
        {
            const QRgb wanted = placeholder.pixel(x, y);
            same += qAlpha(wanted) == 255 && image.pixel(x, y) == wanted ? 1 : 0;
        }
    }
    EXPECT_GT(same, 40 * 40 / 4) << "the placeholder's opaque pixels";
    EXPECT_NE(image.pixel(8, 8), 0xffff0000u) << "the old pixels are gone";

    // New pixels in place of the placeholder, in a moved frame.
    picture->SetFrame({100, 10, 64, 64});
    picture->SetPixels(Quadrants(16));
    view->Flush();
    QApplication::processEvents();
    EXPECT_EQ(widget->size(), QSize(64, 64));
    EXPECT_EQ(widget->mapTo(widget->window(), QPoint(0, 0)) - contentTopLeft,
              QPoint(100, 120 - 10 - 64));
    image = Grabbed(widget);
    EXPECT_EQ(image.pixel(16, 16), 0xffff0000u);
    EXPECT_EQ(image.pixel(48, 16), 0xff00ff00u);
    window->Hide();
}

// In a row (a participant's row in the panel's list) the picture keeps its
// own size whatever the name beside it: a short one leaves the room to
// spare to the row, a long one gives way to the picture and the buttons.
TEST_F(QtPixelPictureTest, APictureInARowKeepsItsOwnSize)
{
    constexpr double kSide = 16;
    for (const char* text : {"Ann", "Anna Organizer of the meeting with a long name"})
    {
        SCOPED_TRACE(text);
        const auto window = HeadlessWindow::Create("Qt Row Faces");
        window->SetFrame({100, 100, 255, 40});
        auto row = std::make_shared<StackView>(StackAxis::Horizontal, 4);
        row->SetFrame({0, 0, 235, 26});
        const auto picture = std::make_shared<PixelPictureView>("anna", "ApplicationIcon", nullptr);
        picture->SetFrameSize(kSide, kSide);
        row->AddArranged(picture, ViewAlignment::Centre);
        auto name = std::make_shared<TextView>("Name", text);
        name->SetElides(true);
        row->AddArranged(name, ViewAlignment::Centre);
        auto menu = std::make_shared<ImageButtonView>();
        menu->SetFrameSize(kSide, kSide);
        row->AddArranged(menu, ViewAlignment::Centre);
        window->GetContentView()->AddSubview(row);
        window->Show();
        QWidget* shown = Shown(window);
        ASSERT_NE(shown, nullptr);
        QWidget* widget = PictureWidget(shown, "Picture anna");
        ASSERT_NE(widget, nullptr);
        QApplication::processEvents();
        EXPECT_EQ(widget->size(), QSize(16, 16));
        window->Hide();
    }
}

}  // namespace
}  // namespace klplatform
