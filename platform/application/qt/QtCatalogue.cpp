#include "platform/application/qt/QtCatalogue.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "platform/application/windows/NamedColours.h"

// The pictures' resources live in this static library: nothing refers to
// their initialiser, so it is called by name (outside any namespace, as
// the macro declares it there).
static void InitialiseCataloguePictures()
{
    Q_INIT_RESOURCE(kl_pictures);
}

namespace klplatform
{
namespace
{

void EnsurePicturesLoaded()
{
    static const bool loaded = []
    {
        InitialiseCataloguePictures();
        return true;
    }();
    (void)loaded;
}

// The folder of the compiled-in pictures (platform/application/qt/pictures).
const char* const kPictureFolder = ":/pictures/";
// A picture drawn when no size is asked for and none is known.
constexpr int kPlaceholderSide = 16;
// No picture of the interface is larger; a larger request is a fault of the
// caller and must not allocate without end.
constexpr int kLargestSide = 8192;
// A module's picture file is a logo, not a photograph: larger files are
// refused before they are decoded.
constexpr qint64 kLargestModuleFile = 8 * 1024 * 1024;
// Windows resized through many sizes would otherwise grow the cache
// without end; drawing a picture again costs little.
constexpr std::size_t kMostCachedPictures = 512;

using CacheKey = std::tuple<std::string, int, int, qreal>;

std::map<CacheKey, QPixmap>& PictureCache()
{
    static auto* cache = new std::map<CacheKey, QPixmap>;
    return *cache;
}

// Picture names are file names inside the catalogue's folder: letters,
// digits and underscores only, so that no name reaches outside it.
bool IsPictureName(const std::string& name)
{
    return !name.empty() && name.size() <= 128 &&
           std::all_of(name.begin(), name.end(),
                       [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9') || c == '_';
                       });
}

QString ResourcePath(const std::string& name)
{
    EnsurePicturesLoaded();
    return QString(kPictureFolder) + QString::fromStdString(name) + ".svg";
}

qreal UsableRatio(qreal devicePixelRatio)
{
    return devicePixelRatio > 0 && devicePixelRatio <= 8 ? devicePixelRatio : 1.0;
}

QSize BoundedSize(const QSize& size)
{
    return QSize(std::clamp(size.width(), 1, kLargestSide),
                 std::clamp(size.height(), 1, kLargestSide));
}

QPixmap EmptyPixmap(const QSize& points, qreal ratio)
{
    QPixmap pixmap(BoundedSize((QSizeF(points) * ratio).toSize()));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap RenderSvg(QSvgRenderer& renderer, const QSize& size, qreal ratio)
{
    const QSize points = BoundedSize(size.isEmpty() ? renderer.defaultSize() : size);
    QPixmap pixmap = EmptyPixmap(points, ratio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(points)));
    return pixmap;
}

// A module's own file, read only as a PNG or SVG picture: its type by its
// extension and its content alike, its size bounded before decoding.
std::optional<QPixmap> RenderModuleFile(const std::string& path, const QSize& size, qreal ratio)
{
    const QString file = QString::fromStdString(path);
    const QFileInfo info(file);
    if (!info.isAbsolute() || !info.isFile() || info.size() > kLargestModuleFile)
    {
        return std::nullopt;
    }
    const QString suffix = info.suffix().toLower();
    if (suffix == "svg")
    {
        QFile source(file);
        if (!source.open(QIODevice::ReadOnly))
        {
            return std::nullopt;
        }
        QSvgRenderer renderer(source.readAll());
        if (!renderer.isValid() || renderer.defaultSize().isEmpty())
        {
            return std::nullopt;
        }
        return RenderSvg(renderer, size, ratio);
    }
    if (suffix != "png")
    {
        return std::nullopt;
    }
    QImageReader reader(file, "png");
    const QSize own = reader.size();
    if (!own.isValid() || own.width() > kLargestSide || own.height() > kLargestSide)
    {
        return std::nullopt;
    }
    const QImage image = reader.read();
    if (image.isNull())
    {
        return std::nullopt;
    }
    const QSize points = BoundedSize(size.isEmpty() ? own : size);
    QPixmap pixmap = EmptyPixmap(points, ratio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(points)), image);
    return pixmap;
}

QPixmap Placeholder(const QSize& size, qreal ratio)
{
    const QSize shown =
        BoundedSize(size.isEmpty() ? QSize(kPlaceholderSide, kPlaceholderSide) : size);
    QPixmap pixmap = EmptyPixmap(shown, ratio);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0xd0, 0x20, 0xd0));
    painter.drawRect(0, 0, shown.width() - 1, shown.height() - 1);
    painter.drawLine(0, 0, shown.width() - 1, shown.height() - 1);
    painter.drawLine(0, shown.height() - 1, shown.width() - 1, 0);
    return pixmap;
}

template <typename Draw>
std::optional<QPixmap> Cached(const std::string& source, const QSize& size, qreal ratio, Draw draw)
{
    auto& cache = PictureCache();
    const CacheKey key{source, size.width(), size.height(), ratio};
    if (const auto found = cache.find(key); found != cache.end())
    {
        return found->second;
    }
    std::optional<QPixmap> pixmap = draw();
    if (pixmap)
    {
        if (cache.size() >= kMostCachedPictures)
        {
            cache.clear();
        }
        cache.emplace(key, *pixmap);
    }
    return pixmap;
}

}  // namespace

QPixmap CataloguePicture(const std::string& name, const QSize& size, qreal devicePixelRatio)
{
    const qreal ratio = UsableRatio(devicePixelRatio);
    if (const auto path = FindPictureFileOverride(name))
    {
        // A module that replaces its file under the same name is drawn anew.
        const QFileInfo file(QString::fromStdString(*path));
        const std::string source = "file:" + *path + "\n" +
                                   std::to_string(file.lastModified().toMSecsSinceEpoch()) + "\n" +
                                   std::to_string(file.size());
        if (auto own =
                Cached(source, size, ratio, [&] { return RenderModuleFile(*path, size, ratio); }))
        {
            return *own;
        }
        ReportCatalogueMiss("readable PNG or SVG file for the module's picture", name);
    }
    if (CatalogueHasPicture(name))
    {
        auto drawn = Cached("catalogue:" + name, size, ratio,
                            [&]() -> std::optional<QPixmap>
                            {
                                QSvgRenderer renderer(ResourcePath(name));
                                if (!renderer.isValid())
                                {
                                    return std::nullopt;
                                }
                                return RenderSvg(renderer, size, ratio);
                            });
        if (drawn)
        {
            return *drawn;
        }
    }
    ReportCatalogueMiss("picture", name);
    return Placeholder(size, ratio);
}

bool CatalogueHasPicture(const std::string& name)
{
    return IsPictureName(name) && QFile::exists(ResourcePath(name));
}

std::vector<std::string> CataloguePictureNames()
{
    std::vector<std::string> names;
    EnsurePicturesLoaded();
    const QDir folder(kPictureFolder);
    for (const QString& file : folder.entryList({"*.svg"}, QDir::Files, QDir::Name))
    {
        names.push_back(file.chopped(4).toStdString());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void SetCataloguePictureFile(const std::string& name, const std::string& path)
{
    SetPictureFileOverride(name, path);
}

bool IsDarkAppearance()
{
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

QColor CatalogueColour(const std::string& name)
{
    const auto colour = FindNamedColour(name);
    if (!colour)
    {
        ReportCatalogueMiss("colour", name);
        return QColor(0xff, 0x00, 0xff);
    }
    const RgbaColour& value = IsDarkAppearance() ? colour->dark : colour->light;
    return QColor(value.red, value.green, value.blue, value.alpha);
}

}  // namespace klplatform
