#include "platform/application/qt/desktop/QtClipboardBridge.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/application/pasteboard/FileUriList.h"
#include "platform/application/pasteboard/Pasteboard.h"
#include "platform/machine/DesktopLog.h"

namespace klplatform
{
namespace
{

using std::chrono::milliseconds;

PasteboardBytes Bytes(const std::string& text)
{
    return PasteboardBytes(text.begin(), text.end());
}

std::string TextOf(const std::optional<PasteboardBytes>& bytes)
{
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

// Keeps a promise: answers when the test releases it, counting the asks.
class TestPromise final : public PasteboardItemProvider
{
public:
    explicit TestPromise(std::string answer, bool held = false)
        : m_answer(std::move(answer)), m_held(held)
    {
    }
    std::optional<PasteboardBytes> ProvideData(const std::string&) override
    {
        ++asked;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_released.wait(lock, [this] { return !m_held; });
        return Bytes(m_answer);
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = false;
        m_released.notify_all();
    }

    std::atomic<int> asked{0};

private:
    const std::string m_answer;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held;
};

// Runs Qt's events until `done` or the limit; true when done.
bool ServeUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(10000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
        {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The model's pasteboard of a test beside the desktop's clipboard, emptied
// first; what the bridge logs is kept.
class QtClipboardBridgeTest : public ::testing::Test
{
protected:
    QtClipboardBridgeTest() : clipboard(QGuiApplication::clipboard())
    {
        clipboard->clear();
        SetDesktopLogSink([this](DesktopLogLevel, const std::string& message)
                          { logged.push_back(message); });
    }
    ~QtClipboardBridgeTest() override
    {
        SetDesktopLogSink(nullptr);
        clipboard->clear();
    }

    void PutOnModel(PasteboardItem item, std::vector<std::string> paths = {})
    {
        std::lock_guard<std::recursive_mutex> lock(pasteboard.Lock());
        pasteboard.ClearContents();
        pasteboard.WriteItem(std::move(item));
        pasteboard.SetFilePaths(std::move(paths));
    }
    void PutTextOnModel(const std::string& text)
    {
        PasteboardItem item;
        item.SetData(PasteboardType::kUtf8Text, Bytes(text));
        PutOnModel(std::move(item));
    }
    bool Logged(const std::string& part) const
    {
        for (const auto& line : logged)
        {
            if (line.find(part) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    }

    Pasteboard pasteboard;
    QClipboard* const clipboard;
    std::vector<std::string> logged;
};

TEST_F(QtClipboardBridgeTest, TextOfTheModelReachesTheDesktopOnceAndIsNotSentBack)
{
    QtClipboardBridge bridge(pasteboard);
    QSignalSpy desktopChanges(clipboard, &QClipboard::dataChanged);
    PutTextOnModel("from the partner \xe2\x9c\x93");
    const int modelChanges = pasteboard.GetChangeCount();

    bridge.LookAtPasteboard();
    EXPECT_EQ(clipboard->text(), QString::fromUtf8("from the partner \xe2\x9c\x93"));
    EXPECT_EQ(desktopChanges.count(), 1);
    EXPECT_EQ(pasteboard.GetChangeCount(), modelChanges);  // the desktop's echo stays there

    bridge.LookAtPasteboard();
    EXPECT_EQ(desktopChanges.count(), 1);
}

// No timer looks at the model: its change, made on another thread, posts
// the look, which the next pass of Qt's events runs and which sees the
// writer's steps whole. A bridge that is gone is not called.
TEST_F(QtClipboardBridgeTest, AChangeOfTheModelPostsItsOwnLookAndNothingAfterTheBridge)
{
    {
        QtClipboardBridge bridge(pasteboard);
        QSignalSpy desktopChanges(clipboard, &QClipboard::dataChanged);
        std::thread writer([this] { PutTextOnModel("written by the session"); });
        writer.join();
        QCoreApplication::processEvents();
        EXPECT_EQ(clipboard->text(), QStringLiteral("written by the session"));
        EXPECT_EQ(desktopChanges.count(), 1);

        // The bridge's own write of the model posts a look that finds
        // nothing new: the desktop is not written again.
        clipboard->setText(QStringLiteral("typed on B"));
        QCoreApplication::processEvents();
        EXPECT_EQ(TextOf(pasteboard.GetData(PasteboardType::kUtf8Text)), "typed on B");
        EXPECT_EQ(desktopChanges.count(), 2);
    }
    clipboard->setText(QStringLiteral("after the bridge"));
    PutTextOnModel("not carried");
    QCoreApplication::processEvents();
    EXPECT_EQ(clipboard->text(), QStringLiteral("after the bridge"));
}

TEST_F(QtClipboardBridgeTest, TextOfTheDesktopReachesTheModelOnceAndIsNotSentBack)
{
    QtClipboardBridge bridge(pasteboard);
    QSignalSpy desktopChanges(clipboard, &QClipboard::dataChanged);
    const int before = pasteboard.GetChangeCount();

    clipboard->setText(QStringLiteral("typed on B"));
    EXPECT_EQ(TextOf(pasteboard.GetData(PasteboardType::kUtf8Text)), "typed on B");
    EXPECT_EQ(pasteboard.GetTypes(), std::vector<std::string>{PasteboardType::kUtf8Text});
    EXPECT_EQ(pasteboard.GetChangeCount(), before + 1);

    bridge.LookAtPasteboard();
    EXPECT_EQ(desktopChanges.count(), 1);  // the test's own copy only
    EXPECT_EQ(pasteboard.GetChangeCount(), before + 1);
}

// Qt's own reading and writing of file URLs stands for every other
// application of the desktop.
TEST_F(QtClipboardBridgeTest, FileListsGoBothWaysAsQtReadsAndWritesThem)
{
    const std::vector<std::string> paths = {"/tmp/a b.txt",
                                            "/srv/Gr\xc3\xbc\xc3\x9f"
                                            "e/100%#?.bin"};
    QtClipboardBridge bridge(pasteboard);

    auto* copied = new QMimeData;
    copied->setUrls({QUrl::fromLocalFile(QString::fromStdString(paths[0])),
                     QUrl::fromLocalFile(QString::fromUtf8(paths[1].c_str()))});
    copied->setText(QStringLiteral("the names as text"));
    clipboard->setMimeData(copied);
    EXPECT_EQ(pasteboard.GetFilePaths(), paths);
    EXPECT_EQ(pasteboard.GetTypes(), std::vector<std::string>{PasteboardType::kFileUrl});
    EXPECT_EQ(ParseFileUriList(TextOf(pasteboard.GetData(PasteboardType::kFileUrl))), paths);

    PasteboardItem item;
    item.SetData(PasteboardType::kFileUrl, Bytes(FileUriListOf({"/home/a/x y", "/home/a/z"})));
    PutOnModel(std::move(item), {"/home/a/x y", "/home/a/z"});
    bridge.LookAtPasteboard();
    const QList<QUrl> urls = clipboard->mimeData()->urls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0].toLocalFile(), QStringLiteral("/home/a/x y"));
    EXPECT_EQ(urls[1].toLocalFile(), QStringLiteral("/home/a/z"));
}

TEST_F(QtClipboardBridgeTest, AMalformedFileListOfTheDesktopCarriesNoFiles)
{
    QtClipboardBridge bridge(pasteboard);
    auto* copied = new QMimeData;
    copied->setData(QStringLiteral("text/uri-list"), "file:///ok\r\nhttp://example.org/x\r\n");
    copied->setText(QStringLiteral("beside it"));
    clipboard->setMimeData(copied);
    EXPECT_TRUE(pasteboard.GetFilePaths().empty());
    EXPECT_EQ(pasteboard.GetTypes(), std::vector<std::string>{PasteboardType::kUtf8Text});
    EXPECT_EQ(TextOf(pasteboard.GetData(PasteboardType::kUtf8Text)), "beside it");
    EXPECT_TRUE(Logged("not a list of local file URLs"));

    // Nothing the model carries: what it held goes, as on the desktop.
    auto* image = new QMimeData;
    image->setData(QStringLiteral("image/x-unknown"), "....");
    clipboard->setMimeData(image);
    EXPECT_TRUE(pasteboard.GetTypes().empty());
}

TEST_F(QtClipboardBridgeTest, APromiseIsAskedOnlyWhenTheDesktopPastesAndOnlyOnce)
{
    const auto promise = std::make_shared<TestPromise>("late text");
    PasteboardItem item;
    item.SetPromise(PasteboardType::kUtf8Text, promise);
    item.SetPromise(PasteboardType::kFileUrl, std::make_shared<TestPromise>("file:///x%0A\r\n"));
    PutOnModel(std::move(item));
    QtClipboardBridge bridge(pasteboard);  // the model's item goes to the desktop at start

    const QMimeData* offered = clipboard->mimeData();
    ASSERT_NE(offered, nullptr);
    EXPECT_TRUE(offered->hasText());
    EXPECT_TRUE(offered->hasUrls());
    EXPECT_EQ(promise->asked, 0);
    EXPECT_EQ(offered->text(), QStringLiteral("late text"));
    EXPECT_EQ(offered->text(), QStringLiteral("late text"));
    EXPECT_EQ(promise->asked, 1);
    // The partner's list names a file with a line break: the desktop gets
    // no list at all.
    EXPECT_TRUE(offered->urls().isEmpty());
    EXPECT_TRUE(Logged("not a list of local file URLs"));
}

TEST_F(QtClipboardBridgeTest, EachItemsPromiseGivesItsOwnAnswer)
{
    QtClipboardBridge bridge(pasteboard);
    for (const std::string answer : {"first copy", "second copy"})
    {
        SCOPED_TRACE(answer);
        PasteboardItem item;
        item.SetPromise(PasteboardType::kUtf8Text, std::make_shared<TestPromise>(answer));
        PutOnModel(std::move(item));
        bridge.LookAtPasteboard();
        EXPECT_EQ(clipboard->mimeData()->text().toStdString(), answer);
    }
}

TEST_F(QtClipboardBridgeTest, APasteWaitsBoundedForASlowPromiseAndALaterPasteTakesIt)
{
    const auto promise = std::make_shared<TestPromise>("slow text", true);
    QtClipboardBridge bridge(pasteboard, milliseconds(50));
    PasteboardItem item;
    item.SetPromise(PasteboardType::kUtf8Text, promise);
    PutOnModel(std::move(item));
    bridge.LookAtPasteboard();

    EXPECT_TRUE(clipboard->mimeData()->text().isEmpty());
    EXPECT_TRUE(Logged("did not come within 50 ms"));
    promise->Release();
    EXPECT_TRUE(ServeUntil([&] { return clipboard->mimeData()->text() == "slow text"; }));
    EXPECT_EQ(promise->asked, 1);
}

TEST_F(QtClipboardBridgeTest, AtTheStartTheDesktopsClipboardFillsAnEmptyModel)
{
    clipboard->setText(QStringLiteral("copied before the start"));
    QtClipboardBridge bridge(pasteboard);
    EXPECT_EQ(TextOf(pasteboard.GetData(PasteboardType::kUtf8Text)), "copied before the start");
}

// Under a real X server (the entry that starts Xvfb): xclip is another
// application of the desktop.
class QtClipboardXServerTest : public QtClipboardBridgeTest
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
        {
            GTEST_SKIP() << "needs an X server (run by the entry under Xvfb)";
        }
        xclip = QStandardPaths::findExecutable(QStringLiteral("xclip"));
        if (xclip.isEmpty())
        {
            GTEST_SKIP() << "xclip is not installed";
        }
    }
    ~QtClipboardXServerTest() override
    {
        for (auto& process : running)
        {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // Runs xclip to its end, serving this process's events meanwhile (it
    // asks this process for the clipboard); its standard output.
    QByteArray RunXclip(const QStringList& arguments)
    {
        QProcess process;
        process.start(xclip, arguments);
        EXPECT_TRUE(process.waitForStarted(5000));
        EXPECT_TRUE(ServeUntil([&] { return process.state() == QProcess::NotRunning; }));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    }
    // Starts xclip holding `text` as the clipboard, in the foreground, until
    // another application takes the clipboard or the test ends.
    void StartXclipHolding(const QByteArray& text, const QString& target = QString())
    {
        running.push_back(std::make_unique<QProcess>());
        QProcess& process = *running.back();
        QStringList arguments = {"-quiet", "-selection", "clipboard"};
        if (!target.isEmpty())
        {
            arguments << "-t" << target;
        }
        process.start(xclip, arguments);
        ASSERT_TRUE(process.waitForStarted(5000));
        process.write(text);
        process.closeWriteChannel();
    }

    QString xclip;
    std::vector<std::unique_ptr<QProcess>> running;
};

TEST_F(QtClipboardXServerTest, APromisedFileListIsPastedByXclip)
{
    QtClipboardBridge bridge(pasteboard);
    const auto promise =
        std::make_shared<TestPromise>(FileUriListOf({"/home/b/Inbox/report 1.pdf", "/tmp/x"}));
    PasteboardItem item;
    item.SetPromise(PasteboardType::kFileUrl, promise);
    PutOnModel(std::move(item));
    bridge.LookAtPasteboard();
    ASSERT_TRUE(ServeUntil([&] { return clipboard->ownsClipboard(); }));

    const QByteArray list = RunXclip({"-o", "-selection", "clipboard", "-t", "text/uri-list"});
    EXPECT_EQ(list.toStdString(), "file:///home/b/Inbox/report%201.pdf\r\nfile:///tmp/x\r\n");
    EXPECT_EQ(promise->asked, 1);
}

TEST_F(QtClipboardXServerTest, TextSetByXclipArrivesInTheModel)
{
    QtClipboardBridge bridge(pasteboard);
    StartXclipHolding("pasted at A \xe2\x9c\x93");
    EXPECT_TRUE(ServeUntil(
        [&] {
            return TextOf(pasteboard.GetData(PasteboardType::kUtf8Text)) ==
                   "pasted at A \xe2\x9c\x93";
        }));
    // And the model's text goes out to xclip the other way.
    PutTextOnModel("from the model");
    bridge.LookAtPasteboard();
    EXPECT_EQ(RunXclip({"-o", "-selection", "clipboard"}).toStdString(), "from the model");
}

TEST_F(QtClipboardXServerTest, AFileListSetByXclipArrivesInTheModelAsPaths)
{
    QtClipboardBridge bridge(pasteboard);
    StartXclipHolding("file:///home/a/Caf%C3%A9%20menu.pdf\r\nfile:///tmp/x\r\n",
                      QStringLiteral("text/uri-list"));
    EXPECT_TRUE(ServeUntil(
        [&]
        {
            return pasteboard.GetFilePaths() ==
                   std::vector<std::string>{"/home/a/Caf\xc3\xa9 menu.pdf", "/tmp/x"};
        }));
    EXPECT_EQ(pasteboard.GetTypes(), std::vector<std::string>{PasteboardType::kFileUrl});
}

}  // namespace
}  // namespace klplatform
