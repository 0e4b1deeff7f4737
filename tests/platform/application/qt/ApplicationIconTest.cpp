/*
 * Checks which sizes ApplicationIcon offers and where its picture comes from, once with an icon
 * theme installed and once without. The fixture writes a hicolor theme below the folder KL_HOME
 * names and points Qt's theme search path and theme name at it. Both settings hold for the whole
 * process, so the constructor saves them and the destructor puts them back.
 */
#include "platform/application/qt/ApplicationIcon.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>

namespace klplatform
{
namespace
{

const QList<QSize> kWindowSizes = {QSize(16, 16), QSize(32, 32), QSize(64, 64), QSize(128, 128)};

// A hicolor theme in the test's home with the application's icon at every
// size a package installs, up to 512 points; the previous theme comes back
// after the test.
class ApplicationIconTest : public ::testing::Test
{
protected:
    ApplicationIconTest()
        : m_searchPaths(QIcon::themeSearchPaths()), m_themeName(QIcon::themeName())
    {
    }
    ~ApplicationIconTest() override
    {
        QIcon::setThemeSearchPaths(m_searchPaths);
        QIcon::setThemeName(m_themeName);
    }

    void InstallTheme() const
    {
        const QString icons = QString::fromLocal8Bit(std::getenv("KL_HOME")) + "/icons";
        const QString theme = icons + "/hicolor";
        QString index = "[Icon Theme]\nName=Hicolor\nDirectories=";
        QString folders;
        // 22, 24, 48, 256 and 512 are not in kWindowSizes, so an icon that took over the whole
        // theme would fail the size check.
        for (const int side : {16, 22, 24, 32, 48, 64, 128, 256, 512})
        {
            const QString folder = QString("%1x%1/apps").arg(side);
            // A failed ASSERT leaves only this method, not the test; the test's own hasThemeIcon
            // check then stops it.
            ASSERT_TRUE(QDir().mkpath(theme + "/" + folder));
            QImage picture(side, side, QImage::Format_ARGB32);
            picture.fill(QColor(200, 30, 30));
            ASSERT_TRUE(picture.save(theme + "/" + folder + "/kolmarinth.png"));
            index += folder + ",";
            folders += QString("\n[%1]\nSize=%2\nType=Fixed\n").arg(folder).arg(side);
        }
        QFile file(theme + "/index.theme");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((index + "\n" + folders).toUtf8());
        file.close();
        // Switched over once the index is closed, so Qt finds a complete theme on disk.
        QIcon::setThemeSearchPaths({icons});
        QIcon::setThemeName("hicolor");
    }

private:
    QStringList m_searchPaths;
    QString m_themeName;
};

TEST_F(ApplicationIconTest, TheInstalledThemesIconIsKeptOnlyAtTheWindowSizes)
{
    InstallTheme();
    // The drawn icon has the same sizes, so without this check a theme Qt did not find would show
    // only in the colour.
    ASSERT_TRUE(QIcon::hasThemeIcon("kolmarinth"));
    const QIcon icon = ApplicationIcon();
    EXPECT_EQ(icon.availableSizes(), kWindowSizes);
    // The theme's picture, not the drawn one.
    EXPECT_EQ(icon.pixmap(32).toImage().pixelColor(16, 16), QColor(200, 30, 30));
}

TEST_F(ApplicationIconTest, WithoutAThemeIconThePictureIsDrawnAtTheWindowSizes)
{
    QIcon::setThemeSearchPaths({QString::fromLocal8Bit(std::getenv("KL_HOME")) + "/no-icons"});
    ASSERT_FALSE(QIcon::hasThemeIcon("kolmarinth"));
    EXPECT_EQ(ApplicationIcon().availableSizes(), kWindowSizes);
}

}  // namespace
}  // namespace klplatform
