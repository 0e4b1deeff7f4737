/*
 * Tests the grab verb, which draws a desktop window into a PNG picture and writes a JSON report
 * beside it. The fixture tests build a headless window, let the Qt view turn it into a widget, and
 * then send a command line through HandleWindowCommandLine, or call GrabWindowWidget or
 * DescribeWidgetTree directly. What they check is read back from the two files or from the
 * returned JSON, and compared with the live widget. The verb's registered view and the named
 * colour overrides outlive a single call, so the tests take them back when done.
 */
#include "platform/application/qt/window/QtWindowGrab.h"
#include "platform/application/qt/window/QtWindowReport.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/application/qt/QtCatalogue.h"
#include "platform/application/qt/window/QtWindowView.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/NamedColours.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/menus/WindowMenu.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "tests/platform/application/qt/QtViewFixture.h"

namespace klplatform
{
namespace
{

// Uses lstat, which looks at the path itself: even a link that leads nowhere counts as something
// written. Any failure, such as a missing parent folder, reads as false.
bool Exists(const std::string& path)
{
    struct stat status
    {
    };
    return lstat(path.c_str(), &status) == 0;
}

// A file that is missing or holds no valid JSON gives an empty object instead of an error. Lookups
// in it then yield empty strings, zeros and empty arrays, so a caller notices a lost report only
// through a value it expects to be there.
QJsonObject ReadReport(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return QJsonDocument::fromJson(QByteArray::fromStdString(text.str())).object();
}

// Takes the first widget with that object name, so a test has to give the widgets it looks up
// distinct names. With no match the result is an empty object, whose numbers read as 0 and whose
// texts are empty.
QJsonObject WidgetNamed(const QJsonObject& report, const QString& name)
{
    for (const QJsonValue& widget : report[QStringLiteral("widgets")].toArray())
    {
        if (widget[QStringLiteral("name")].toString() == name)
        {
            return widget.toObject();
        }
    }
    return {};
}

// The desktop view with the grab line on it, drawn offscreen, and a folder
// of the test's own for the pictures.
class QtWindowGrabTest : public QtViewFixture
{
protected:
    // The verb has to know the view before a grab line can succeed, so it is registered here for
    // each test of the fixture.
    QtWindowGrabTest()
    {
        RegisterWindowGrabVerb(view);
        // KL_HOME has to be set and name an existing folder: a std::string cannot be built from a
        // null pointer, and mkdtemp creates only the last part of the path. It also replaces the
        // six X characters in place, hence the writable buffer.
        std::string pattern = std::string(std::getenv("KL_HOME")) + "/grab.XXXXXX";
        folder = mkdtemp(pattern.data());
    }
    // Runs before the base fixture is torn down, so the verb has let go of the view by the time
    // the view can go away.
    ~QtWindowGrabTest() override { RegisterWindowGrabVerb({}); }

    std::string folder;
};

TEST_F(QtWindowGrabTest, TheGrabIsTheWidgetsPictureWithAReportOfWhatTheModelAndTheWidgetsShow)
{
    const auto window = HeadlessWindow::Create("Connect to partner");
    window->SetLabel("ID", "123 456 789");
    // A named view whose name is no text of the window: a key that must
    // never show. One named after its own text is no such key.
    window->GetContentView()->AddSubview(std::make_shared<TextView>("partnerHint", "Ask first"));
    window->GetContentView()->AddSubview(std::make_shared<TextView>("Welcome", "Welcome"));
    // The return key makes OK the default button and the escape character makes Cancel the cancel
    // button; the report's model part is checked for both below.
    window->SetButtons({{"OK", "\r", true, [] {}}, {"Cancel", "\x1b", true, [] {}}});
    window->Show();
    QWidget* widget = Shown(window);
    ASSERT_NE(widget, nullptr);

    const std::string picture = folder + "/connect.png";
    // The title contains spaces and stands unquoted before the path, so this line also checks that
    // the whole of "Connect to partner" is taken as the window's name.
    const WindowCommandAnswer answer =
        HandleWindowCommandLine("grab Connect to partner " + picture);
    ASSERT_TRUE(answer.acted) << answer.refusal;

    QImage written;
    // Naming the format makes the load fail unless the content really is PNG, whatever the file's
    // ending says.
    ASSERT_TRUE(written.load(QString::fromStdString(picture), "PNG"));
    EXPECT_EQ(written.size(), widget->size());
    // Both pictures are brought to the same pixel format first, so that the comparison is about
    // colours and not about how each image stores its pixels or alpha.
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32),
              widget->grab().toImage().convertToFormat(QImage::Format_RGB32));

    // The report takes the picture's path with .json in place of .png.
    const QJsonObject report = ReadReport(folder + "/connect.json");
    EXPECT_EQ(report[QStringLiteral("title")].toString(), QStringLiteral("Connect to partner"));
    EXPECT_EQ(report[QStringLiteral("width")].toInt(), widget->width());
    const QJsonObject model = report[QStringLiteral("model")].toObject();
    EXPECT_EQ(model[QStringLiteral("defaultButton")].toString(), QStringLiteral("OK"));
    EXPECT_EQ(model[QStringLiteral("cancelButton")].toString(), QStringLiteral("Cancel"));
    const QJsonArray keys = model[QStringLiteral("keys")].toArray();
    EXPECT_TRUE(keys.contains(QStringLiteral("partnerHint")));
    EXPECT_FALSE(keys.contains(QStringLiteral("Welcome")));
    // Texts are gathered over all the listed widgets, because the test asks only that the text is
    // shown, not which widget shows it.
    QStringList texts;
    for (const QJsonValue& entry : report[QStringLiteral("widgets")].toArray())
    {
        for (const QJsonValue& text : entry[QStringLiteral("texts")].toArray())
        {
            texts << text.toString();
        }
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("123 456 789"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("OK"))) << texts.join('|').toStdString();
    const QJsonArray pictures =
        report[QStringLiteral("catalogue")][QStringLiteral("pictures")].toArray();
    EXPECT_EQ(pictures.size(), static_cast<int>(CataloguePictureNames().size()));
}

// The report names every control and menu entry that the model shows
// disabled without a reason, and none that says why (nor a separator).
TEST_F(QtWindowGrabTest, TheReportNamesWhatIsDisabledWithoutAReason)
{
    const auto window = HeadlessWindow::Create("Reasons");
    const auto silent = std::make_shared<ButtonView>("Record");
    silent->SetFrame({10, 10, 90, 32});
    silent->SetEnabled(false);
    window->GetContentView()->AddSubview(silent);
    const auto told = std::make_shared<ButtonView>("Send");
    told->SetFrame({110, 10, 90, 32});
    told->SetEnabled(false);
    told->SetDisabledReason("type a message first");
    window->GetContentView()->AddSubview(told);
    WindowMenuEntry refresh;
    refresh.title = "Refresh";
    refresh.enabled = false;
    // Disabled and without a reason, just like Refresh, so only its "-" title can keep it out of
    // the list.
    WindowMenuEntry separator;
    separator.title = "-";
    separator.enabled = false;
    WindowMenuEntry sound;
    sound.title = "Sound";
    sound.enabled = false;
    sound.disabledReason = "the partner sends no sound";
    window->SetMenus({{"View", {refresh, separator, sound}}});
    // The third value disables the button. With no reason given, a window button has to be listed
    // just like a button view in the content.
    window->SetButtons({{"Later", "", false, [] {}}});
    window->Show();
    ASSERT_NE(Shown(window), nullptr);

    const std::string picture = folder + "/reasons.png";
    const WindowCommandAnswer answer = HandleWindowCommandLine("grab Reasons " + picture);
    ASSERT_TRUE(answer.acted) << answer.refusal;
    const QJsonObject model =
        ReadReport(folder + "/reasons.json")[QStringLiteral("model")].toObject();
    QStringList silentOnes;
    for (const QJsonValue& name : model[QStringLiteral("disabledWithoutReason")].toArray())
    {
        silentOnes.append(name.toString());
    }
    // The order of the list is not under test, so it is sorted before the comparison. A menu entry
    // appears with its menu's title in front, as "View > Refresh".
    silentOnes.sort();
    EXPECT_EQ(silentOnes, (QStringList{"Later", "Record", "View > Refresh"}))
        << silentOnes.join(QStringLiteral(", ")).toStdString();
    window->Hide();
}

TEST_F(QtWindowGrabTest, ALineThatCannotGrabSaysWhyAndWritesNothing)
{
    const auto shown = HeadlessWindow::Create("Shown");
    shown->SetLabel("Status", "Ready");
    shown->Show();
    // Never shown, but it still has a number. The first case addresses it by that number, so the
    // refusal has to come from its being hidden and not from a failed lookup.
    const auto hidden = HeadlessWindow::Create("Hidden");
    hidden->SetLabel("Status", "Waiting");
    ASSERT_NE(Shown(shown), nullptr);
    // Puts a directory where one case wants its picture, so that writing the picture fails
    // although the parent folder exists.
    mkdir((folder + "/a folder").c_str(), 0700);

    // The size cases cover both ends of the range 1 to 8192: 99999 is too wide, 0 is too narrow,
    // and 0000000000000600000 is 600000 once its leading zeros are read, so too high. The folder
    // case looks for "a folder.json", since the folder itself exists: no report may be left when
    // the picture could not be written.
    const struct
    {
        const char* what;
        std::string line;
        // The path that must not exist after the refusal. It is empty for the line without a path,
        // where there is nothing to look for.
        std::string written;
        const char* reason;
    } cases[] = {
        {"a hidden window",
         "grab " + std::to_string(hidden->GetNumber()) + " " + folder + "/hidden.png",
         folder + "/hidden.png", "hidden"},
        {"no such window", "grab Nowhere " + folder + "/nowhere.png", folder + "/nowhere.png",
         "no window"},
        {"a missing folder", "grab Shown " + folder + "/missing/shown.png",
         folder + "/missing/shown.png", "No such file"},
        {"a folder as the path", "grab Shown " + folder + "/a folder", folder + "/a folder.json",
         "no picture written"},
        {"no path", "grab Shown", "", "usage: grab"},
        {"a size too large", "grab Shown " + folder + "/large.png 99999x600", folder + "/large.png",
         "each side 1 to 8192"},
        {"a size of many digits", "grab Shown " + folder + "/digits.png 800x0000000000000600000",
         folder + "/digits.png", "each side 1 to 8192"},
        {"an empty size", "grab Shown " + folder + "/empty.png 0x600", folder + "/empty.png",
         "each side 1 to 8192"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        const WindowCommandAnswer answer = HandleWindowCommandLine(test.line);
        EXPECT_FALSE(answer.acted);
        // Only a part of the refusal is compared, so the rest of its wording may change without
        // breaking the case.
        EXPECT_NE(answer.refusal.find(test.reason), std::string::npos) << answer.refusal;
        if (!test.written.empty())
        {
            EXPECT_FALSE(Exists(test.written));
        }
    }

    // Without the desktop view the line says that windows are not drawn.
    RegisterWindowGrabVerb({});
    // "Shown" is still on the desktop and the path is a good one, so the unregistered view is the
    // only thing left to refuse.
    const WindowCommandAnswer answer =
        HandleWindowCommandLine("grab Shown " + folder + "/shown.png");
    EXPECT_FALSE(answer.acted);
    EXPECT_NE(answer.refusal.find("shows no windows"), std::string::npos) << answer.refusal;
    EXPECT_FALSE(Exists(folder + "/shown.png"));
}

// A size after the path draws the window at that size, as a person who
// resized it sees it: its content scrolls where it holds more than fits,
// and the window takes its own size again after the picture.
TEST_F(QtWindowGrabTest, ASizedGrabDrawsTheWindowAtThatSizeAndSaysWhetherItScrolls)
{
    // Thirty labelled lines are chosen to lie between the two cases: they fit a height of 800 but
    // not one of 200, so only the small grab reports scrolling.
    const auto window = HeadlessWindow::Create("Sized window");
    for (int line = 0; line < 30; ++line)
    {
        window->SetLabel("Line " + std::to_string(line), "a value of the record");
    }
    window->Show();
    QWidget* widget = Shown(window);
    ASSERT_NE(widget, nullptr);
    // Taken before the first grab, as the size that the window must come back to after each one.
    const QSize own = widget->size();
    const struct
    {
        const char* size;
        int width;
        int height;
        bool scrolls;
    } cases[] = {{"1280x800", 1280, 800, false}, {"400x200", 400, 200, true}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.size);
        // The size is part of the file name, so the second case cannot pass by reading the first
        // one's picture or report.
        const std::string picture = folder + "/sized-" + test.size + ".png";
        const WindowCommandAnswer answer =
            HandleWindowCommandLine("grab Sized window " + picture + " " + test.size);
        ASSERT_TRUE(answer.acted) << answer.refusal;
        const QImage drawn(QString::fromStdString(picture));
        EXPECT_EQ(drawn.size(), QSize(test.width, test.height));
        const QJsonObject report = ReadReport(folder + "/sized-" + test.size + ".json");
        EXPECT_EQ(report["width"].toInt(), test.width);
        EXPECT_EQ(report["height"].toInt(), test.height);
        EXPECT_EQ(report["scrolls"].toBool(), test.scrolls);
        EXPECT_EQ(widget->size(), own);
    }
}

// A small widget tree of known contents, without the model.
TEST(QtWidgetTreeReportTest, ItTellsWhatEachLabelShowsWhetherItFitsAndTheTabOrder)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QPixmap filled(8, 8);
    filled.fill(Qt::blue);
    QPixmap clear(8, 8);
    clear.fill(Qt::transparent);
    // The three states a label's pixmap can be reported in: a null pixmap is "none", one of 8 by 8
    // fully transparent pixels is "empty", and one with visible pixels is "shown".
    const struct
    {
        const char* name;
        QPixmap pixmap;
        const char* state;
    } pictures[] = {{"no picture", QPixmap(), "none"},
                    {"clear picture", clear, "empty"},
                    {"picture", filled, "shown"}};
    for (const auto& picture : pictures)
    {
        auto* label = new QLabel;
        label->setObjectName(picture.name);
        if (!picture.pixmap.isNull())
        {
            label->setPixmap(picture.pixmap);
        }
        layout->addWidget(label);
    }
    auto* cut = new QLabel(QStringLiteral("A text far too wide for its label"));
    cut->setObjectName(QStringLiteral("cut"));
    // Thirty pixels are far less than the text needs, which makes the reported textWidth exceed
    // textRoom.
    cut->setFixedWidth(30);
    layout->addWidget(cut);
    // Laid out a, b, c; Tab goes c, a, b and round.
    for (const char* name : {"a", "b", "c"})
    {
        // Line edits take the focus by Tab while plain labels do not, so exactly these three make
        // up the reported tab order.
        auto* edit = new QLineEdit;
        edit->setObjectName(QString::fromUtf8(name));
        layout->addWidget(edit);
    }
    // Each call puts its second widget right after its first, so c then a, followed by a then b,
    // chains c, a, b. The edits must already be in the window, both for findChild to find them and
    // because Qt only chains widgets of one window.
    QWidget::setTabOrder(window.findChild<QLineEdit*>("c"), window.findChild<QLineEdit*>("a"));
    QWidget::setTabOrder(window.findChild<QLineEdit*>("a"), window.findChild<QLineEdit*>("b"));
    window.show();
    // The text room is real only once the window has been laid out and shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // A picture of the OK colour only: each of its pixels counts, none of
    // the failure colour's.
    SetNamedColourOverride("KLColorStausOKColor", RgbaColour{0x20, 0xb0, 0x40, 0xff});
    SetNamedColourOverride("KLColorStausFailedColor", RgbaColour{0xd0, 0x30, 0x20, 0xff});
    QImage picture(10, 4, QImage::Format_RGB32);
    // Filled through the catalogue, so the picture has the overridden colour: 10 by 4 pixels give
    // the 40 expected below.
    picture.fill(CatalogueColour("KLColorStausOKColor"));
    const QJsonObject report =
        QJsonDocument::fromJson(DescribeWidgetTree(&window, picture, WindowState{})).object();

    for (const auto& expected : pictures)
    {
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(WidgetNamed(report, expected.name)[QStringLiteral("pixmap")].toString(),
                  QString::fromUtf8(expected.state));
    }
    const QJsonObject tooWide = WidgetNamed(report, QStringLiteral("cut"));
    EXPECT_GT(tooWide[QStringLiteral("textWidth")].toInt(),
              tooWide[QStringLiteral("textRoom")].toInt());
    // The chain is a loop: where the walk from the window enters it is
    // Qt's choice.
    QStringList order;
    for (const QJsonValue& name : report[QStringLiteral("tabOrder")].toArray())
    {
        order << name.toString();
    }
    ASSERT_EQ(order.size(), 3);
    ASSERT_TRUE(order.contains(QStringLiteral("c")));
    // Turns the loop until c comes first: a, b, c becomes b, c, a and then c, a, b. The assertion
    // above that c is present is what guarantees an end.
    while (order.first() != QStringLiteral("c"))
    {
        order.move(0, order.size() - 1);
    }
    EXPECT_EQ(order, (QStringList{"c", "a", "b"}));
    const QJsonObject colours = report[QStringLiteral("statusColours")].toObject();
    // The colours are already in the parsed report, so the overrides can go before the counts are
    // checked, and later tests find the usual colours.
    SetNamedColourOverride("KLColorStausOKColor", std::nullopt);
    SetNamedColourOverride("KLColorStausFailedColor", std::nullopt);
    EXPECT_EQ(colours[QStringLiteral("KLColorStausOKColor")][QStringLiteral("pixels")].toInt(), 40);
    EXPECT_EQ(colours[QStringLiteral("KLColorStausFailedColor")][QStringLiteral("pixels")].toInt(),
              0);
}

// Each pixel counts for every status colour it lies near, within the
// tolerance on each channel and not beyond it, whatever runs and rows the
// picture's pixels come in.
TEST_F(QtWindowGrabTest, TheReportCountsEachPixelNearAStatusColourForEachColourItIsNear)
{
    const QRgb ok = qRgb(0x20, 0xb0, 0x40);
    const QRgb failed = qRgb(0xd0, 0x30, 0x20);
    SetNamedColourOverride("KLColorStausOKColor", RgbaColour{0x20, 0xb0, 0x40, 0xff});
    // The same colour as OK on purpose: a pixel near both has to count for both, not just for the
    // first match.
    SetNamedColourOverride("KLColorStausTryColor", RgbaColour{0x20, 0xb0, 0x40, 0xff});
    SetNamedColourOverride("KLColorStausFailedColor", RgbaColour{0xd0, 0x30, 0x20, 0xff});
    // Worked out by hand: OK gets three pixels from the first row, then the plain one and the last
    // one of the second row, where every channel is 6 off, which makes 5. The failure colour gets
    // one and then two, which makes 3. Black counts for none.
    const QRgb rows[][5] = {
        // The OK colour, its green 6 off (near) and 7 off (not), and a run
        // of the failure colour across the row's end.
        {ok, ok, qRgb(0x20, 0xb6, 0x40), qRgb(0x20, 0xb7, 0x40), failed},
        {failed, failed, ok, qRgb(0, 0, 0), qRgb(0x1a, 0xaa, 0x3a)},
    };
    QImage picture(5, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
    {
        for (int x = 0; x < 5; ++x)
        {
            picture.setPixel(x, y, rows[y][x]);
        }
    }
    // Never shown and without children, since only the colour counts, which come from the picture,
    // are read here.
    QWidget window;
    const QJsonObject colours =
        QJsonDocument::fromJson(DescribeWidgetTree(&window, picture, WindowState{}))
            .object()[QStringLiteral("statusColours")]
            .toObject();
    for (const char* name :
         {"KLColorStausOKColor", "KLColorStausTryColor", "KLColorStausFailedColor"})
    {
        SetNamedColourOverride(name, std::nullopt);
    }
    EXPECT_EQ(colours[QStringLiteral("KLColorStausOKColor")][QStringLiteral("pixels")].toInt(), 5);
    EXPECT_EQ(colours[QStringLiteral("KLColorStausTryColor")][QStringLiteral("pixels")].toInt(), 5);
    EXPECT_EQ(colours[QStringLiteral("KLColorStausFailedColor")][QStringLiteral("pixels")].toInt(),
              3);
    // The report gives the colour that was in force when it was made, as lower case hex, although
    // the override has been removed since.
    EXPECT_EQ(
        colours[QStringLiteral("KLColorStausFailedColor")][QStringLiteral("colour")].toString(),
        QStringLiteral("#d03020"));
}

// A test clicks a row where the report says it lies: each shown row's
// place is the place Qt finds that row at, and a row scrolled away is not
// listed.
// A list's layout follows its columns a moment later (Qt lays out item
// views on a timer): a grab right after the columns narrowed shows the list
// as it is drawn once they have, with no stale bar along its foot.
TEST_F(QtWindowGrabTest, AListGrabbedRightAfterItsColumnsChangedShowsItsNewLayout)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* table = new QTreeWidget;
    table->setColumnCount(2);
    table->addTopLevelItem(new QTreeWidgetItem(QStringList{"a.txt", "File"}));
    layout->addWidget(table);
    window.resize(300, 200);
    // A column of 600 in a window of 300 forces the horizontal scroll bar, and the events
    // processed below let the list's delayed layout bring it up.
    table->setColumnWidth(0, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    ASSERT_TRUE(table->horizontalScrollBar()->isVisible());

    // No events are processed between this and the grab, so the list's new layout is still pending
    // and the grab itself has to see it through.
    table->setColumnWidth(0, 80);
    const std::string path = folder + "/narrowed.png";
    ASSERT_TRUE(GrabWindowWidget(&window, WindowState{}, path).acted);
    bool barAlongTheFoot = false;
    for (const QJsonValue& widget : ReadReport(folder + "/narrowed.json")["widgets"].toArray())
    {
        // A bar wider than it is high is a horizontal one; a vertical bar would not count.
        barAlongTheFoot |= widget["class"].toString() == QStringLiteral("QScrollBar") &&
                           widget["width"].toInt() > widget["height"].toInt();
    }
    EXPECT_FALSE(barAlongTheFoot);
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
}

TEST(QtWidgetTreeReportTest, EachShownRowOfATableLiesWhereItsTextsAre)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Moves the table down from the window's top, so that rows reported in the table's own
    // coordinates instead of the window's would miss their items below.
    layout->addSpacing(37);
    auto* table = new QTreeWidget;
    table->setObjectName(QStringLiteral("Remote"));
    table->setColumnCount(2);
    // Too low for forty rows, so some lie outside the visible part and the report has to leave
    // them out.
    table->setFixedHeight(120);
    for (int row = 0; row < 40; ++row)
    {
        table->addTopLevelItem(new QTreeWidgetItem(
            QStringList{QStringLiteral("file%1.bin").arg(row), QStringLiteral("File")}));
    }
    layout->addWidget(table);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QJsonObject report =
        QJsonDocument::fromJson(DescribeWidgetTree(&window, QImage(), WindowState{})).object();
    const QJsonArray rows = WidgetNamed(report, QStringLiteral("Remote"))["rows"].toArray();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_LT(rows.size(), 40);
    for (const QJsonValue& row : rows)
    {
        // The middle of the row stays clear of its borders, where a rounding pixel could hit a
        // neighbour. The point is in window coordinates while itemAt expects those of the
        // viewport, hence the mapping.
        const QPoint centre(row["x"].toInt() + row["width"].toInt() / 2,
                            row["y"].toInt() + row["height"].toInt() / 2);
        const QTreeWidgetItem* item = table->itemAt(table->viewport()->mapFrom(&window, centre));
        ASSERT_NE(item, nullptr) << row["texts"][0].toString().toStdString();
        EXPECT_EQ(item->text(0), row["texts"][0].toString());
        EXPECT_EQ(row["texts"][1].toString(), QStringLiteral("File"));
    }
}

}  // namespace
}  // namespace klplatform
