#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <memory>
#include <utility>

#include "platform/application/qt/QtCatalogue.h"
#include "platform/application/qt/viewkinds/QtViewKinds.h"

namespace klplatform
{
namespace
{

// A view's own picture (a video layer's last drawn frame), painted over the
// whole widget; the fill colour until the first picture. The widget keeps
// the described bitmap, whose pixels never change, so a repaint at any time
// reads memory that is still whole.
class QtBitmapWidget final : public QWidget
{
public:
    // Every paint covers the whole widget (the picture stretched over it, or
    // the fill): what lies behind it is not painted first.
    QtBitmapWidget() { setAttribute(Qt::WA_OpaquePaintEvent); }

    void Update(const ViewDescription& description)
    {
        if (description.frame)
        {
            const QSize size(static_cast<int>(std::lround(description.frame->width)),
                             static_cast<int>(std::lround(description.frame->height)));
            if (size != m_ownSize)
            {
                m_ownSize = size;
                updateGeometry();
            }
        }
        if (description.fill != m_fill)
        {
            m_fill = description.fill;
            update();
        }
        Show(description.bitmap);
    }

    void Show(std::shared_ptr<const ViewBitmap> bitmap)
    {
        if (bitmap != m_bitmap)
        {
            m_bitmap = std::move(bitmap);
            update();
        }
    }

    QSize sizeHint() const override { return m_ownSize.isValid() ? m_ownSize : QSize(0, 0); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const ViewBitmap* bitmap = m_bitmap.get();
        if (!bitmap || !bitmap->data || bitmap->width <= 0 || bitmap->height <= 0 ||
            bitmap->stride < bitmap->width * 4)
        {
            painter.fillRect(rect(), m_fill.empty() ? QColor(Qt::black) : CatalogueColour(m_fill));
            return;
        }
        // Bytes blue, green, red, alpha are Qt's 32-bit RGB on a little-endian
        // machine; the fourth byte is not read.
        const QImage image(bitmap->data.get(), bitmap->width, bitmap->height, bitmap->stride,
                           QImage::Format_RGB32);
        painter.drawImage(rect(), image);
    }

private:
    QSize m_ownSize;
    std::string m_fill;
    std::shared_ptr<const ViewBitmap> m_bitmap;
};

// An account's picture: its own pixels, scaled smoothly over the whole
// widget, or the placeholder picture of the catalogue while it has none.
// The widget keeps the described pixels, which never change.
class QtPixelPictureWidget final : public QWidget
{
public:
    // A picture at its own size, never stretched by a row with room to
    // spare (a participant's row beside a name that gives way).
    QtPixelPictureWidget() { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

    void Update(const ViewDescription& description)
    {
        // Its frame, or in a stack (which places it without one) the
        // picture's size.
        const double width =
            description.frame ? description.frame->width : description.pictureWidth;
        const double height =
            description.frame ? description.frame->height : description.pictureHeight;
        if (width > 0 && height > 0)
        {
            const QSize size(static_cast<int>(std::lround(width)),
                             static_cast<int>(std::lround(height)));
            if (size != m_ownSize)
            {
                m_ownSize = size;
                updateGeometry();
            }
        }
        if (description.picture.normal != m_placeholder || description.pixels != m_pixels)
        {
            m_placeholder = description.picture.normal;
            m_pixels = description.pixels;
            update();
        }
    }

    QSize sizeHint() const override { return m_ownSize.isValid() ? m_ownSize : QSize(0, 0); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const PicturePixels* pixels = m_pixels.get();
        if (pixels && pixels->IsWhole())
        {
            // Words 0xAARRGGBB, not premultiplied, are Qt's ARGB32.
            const QImage image(reinterpret_cast<const uchar*>(pixels->argb.data()), pixels->width,
                               pixels->height, pixels->width * 4, QImage::Format_ARGB32);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(rect(), image);
            return;
        }
        if (!m_placeholder.empty())
        {
            painter.drawPixmap(rect(),
                               CataloguePicture(m_placeholder, size(), devicePixelRatioF()));
        }
    }

private:
    QSize m_ownSize;
    std::string m_placeholder;
    std::shared_ptr<const PicturePixels> m_pixels;
};

}  // namespace

QtViewKind PixelPictureKind()
{
    return {[](const ViewDescription&, const std::vector<QWidget*>&, QtViewContext&) -> QWidget*
            { return new QtPixelPictureWidget(); },
            [](QWidget* widget, const ViewDescription& description, QtViewContext&)
            { static_cast<QtPixelPictureWidget*>(widget)->Update(description); }};
}

bool ShowBitmap(QWidget* widget, std::shared_ptr<const ViewBitmap> bitmap)
{
    auto* const shown = dynamic_cast<QtBitmapWidget*>(widget);
    if (!shown)
    {
        return false;
    }
    shown->Show(std::move(bitmap));
    return true;
}

QtViewKind BitmapKind()
{
    return {[](const ViewDescription&, const std::vector<QWidget*>&, QtViewContext&) -> QWidget*
            { return new QtBitmapWidget(); },
            [](QWidget* widget, const ViewDescription& description, QtViewContext&)
            { static_cast<QtBitmapWidget*>(widget)->Update(description); }};
}

}  // namespace klplatform
