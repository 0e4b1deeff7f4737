#include "platform/application/qt/desktop/QtClipboardBridge.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>

#include <mutex>
#include <string>
#include <utility>

#include "platform/application/pasteboard/FileUriList.h"
#include "platform/application/pasteboard/Pasteboard.h"
#include "platform/application/pasteboard/PromiseFetcher.h"
#include "platform/application/qt/desktop/QtPasteboardMimeData.h"
#include "platform/machine/DesktopLog.h"

namespace klplatform
{
namespace
{

constexpr const char* kUriListFormat = "text/uri-list";

PasteboardBytes BytesOf(const std::string& text)
{
    return PasteboardBytes(text.begin(), text.end());
}

}  // namespace

QtClipboardBridge::QtClipboardBridge(Pasteboard& pasteboard, std::chrono::milliseconds pasteWait)
    : m_pasteboard(pasteboard),
      m_pasteWait(pasteWait),
      m_fetcher(std::make_shared<PromiseFetcher>()),
      m_context(std::make_unique<QObject>())
{
    // Registered before the first look, so that no change falls between.
    // A queued call runs on the context's (main) thread; the destructor
    // removes the observer before the context goes.
    QObject* const context = m_context.get();
    m_changeObserver = m_pasteboard.AddChangeObserver(
        [this, context]
        {
            QMetaObject::invokeMethod(
                context, [this] { LookAtPasteboard(); }, Qt::QueuedConnection);
        });
    QClipboard* const clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::dataChanged, m_context.get(),
                     [this] { OnDesktopClipboardChanged(); });
    if (m_pasteboard.GetItem())
    {
        LookAtPasteboard();
    }
    else if (auto read = ReadDesktopClipboard())
    {
        WriteToModel(std::move(read));
    }
    else
    {
        m_seenChangeCount = m_pasteboard.GetChangeCount();
    }
}

QtClipboardBridge::~QtClipboardBridge()
{
    m_pasteboard.RemoveChangeObserver(m_changeObserver);
    m_context.reset();
    // The data given to the desktop reads the pasteboard, which need not
    // outlive the bridge: it goes with the bridge.
    if (m_ownData)
    {
        QGuiApplication::clipboard()->clear();
    }
}

void QtClipboardBridge::LookAtPasteboard()
{
    std::optional<PasteboardItem> item;
    int changeCount = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_pasteboard.Lock());
        changeCount = m_pasteboard.GetChangeCount();
        if (changeCount == m_seenChangeCount)
        {
            return;
        }
        m_seenChangeCount = changeCount;
        item = m_pasteboard.GetItem();
    }
    m_fetcher->DropFinished();
    auto* const data = new QtPasteboardMimeData(m_pasteboard, item.value_or(PasteboardItem{}),
                                                changeCount, m_fetcher, m_pasteWait);
    m_settingClipboard = true;
    m_ownData = data;
    QGuiApplication::clipboard()->setMimeData(data);  // the clipboard owns it
    m_settingClipboard = false;
}

void QtClipboardBridge::OnDesktopClipboardChanged()
{
    const QMimeData* const data = QGuiApplication::clipboard()->mimeData();
    if (m_settingClipboard || (m_ownData && data == m_ownData.data()))
    {
        return;  // this bridge's own change
    }
    // Read before the pasteboard's lock is taken: a foreign owner of the
    // clipboard answers in its own time. What the desktop holds now may be
    // nothing the model carries; what the model held is gone from the
    // desktop all the same, so it goes from the model too.
    WriteToModel(ReadDesktopClipboard());
}

std::optional<QtClipboardBridge::DesktopItem> QtClipboardBridge::ReadDesktopClipboard() const
{
    const QMimeData* const data = QGuiApplication::clipboard()->mimeData();
    if (!data)
    {
        return std::nullopt;
    }
    DesktopItem read;
    if (data->hasFormat(QLatin1String(kUriListFormat)))
    {
        const QByteArray list = data->data(QLatin1String(kUriListFormat));
        const auto parsed = ParseFileUriList(list.toStdString());
        if (parsed && !parsed->empty())
        {
            read.paths = *parsed;
            read.item.SetData(PasteboardType::kFileUrl, BytesOf(FileUriListOf(read.paths)));
            return read;
        }
        if (!parsed)
        {
            WriteDesktopLog(DesktopLogLevel::Warning,
                            "QtClipboardBridge: the desktop's file list is not a list of local "
                            "file URLs; its files are not carried");
        }
    }
    if (data->hasText())
    {
        read.item.SetData(PasteboardType::kUtf8Text, BytesOf(data->text().toStdString()));
        return read;
    }
    return std::nullopt;
}

void QtClipboardBridge::WriteToModel(std::optional<DesktopItem> read)
{
    std::lock_guard<std::recursive_mutex> lock(m_pasteboard.Lock());
    m_pasteboard.ClearContents();
    if (read)
    {
        m_pasteboard.WriteItem(std::move(read->item));
        m_pasteboard.SetFilePaths(std::move(read->paths));
    }
    m_seenChangeCount = m_pasteboard.GetChangeCount();
}

}  // namespace klplatform
