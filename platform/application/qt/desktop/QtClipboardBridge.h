#pragma once

#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/application/pasteboard/Pasteboard.h"

class QMimeData;
class QObject;

namespace klplatform
{

class PromiseFetcher;

// Keeps the desktop's clipboard (QClipboard) and the model's pasteboard in
// step both ways while the desktop view runs: text, and file lists as
// "text/uri-list". A change of the model reaches the desktop at the look
// that the change posts to the main thread (no timer: an idle program is
// not woken to find nothing new); a promised item goes as a promise, fetched only when an
// application pastes it (QtPasteboardMimeData). A change of the desktop's clipboard reaches the
// model at once; a file list is read strictly (ParseFileUriList), and one
// that does not read carries nothing. Neither side gets its own change
// back. At the start the desktop's clipboard goes to the model unless the
// model's pasteboard holds an item, which goes to the desktop.
// Main thread, after the Qt application object exists; the pasteboard must
// outlive the bridge.
class QtClipboardBridge final
{
public:
    // How long a desktop application's paste waits for a promise (the
    // partner's data): long enough for a large text over a slow link, short
    // enough that the desktop's GUI thread does not hang.
    static constexpr std::chrono::milliseconds kPasteWait{10000};

    explicit QtClipboardBridge(Pasteboard& pasteboard,
                               std::chrono::milliseconds pasteWait = kPasteWait);
    ~QtClipboardBridge();
    QtClipboardBridge(const QtClipboardBridge&) = delete;
    QtClipboardBridge& operator=(const QtClipboardBridge&) = delete;

    // Carries a change of the model's pasteboard to the desktop now (tests
    // call it instead of waiting for the posted look).
    void LookAtPasteboard();

private:
    struct DesktopItem
    {
        PasteboardItem item;
        std::vector<std::string> paths;
    };

    void OnDesktopClipboardChanged();
    // The desktop's clipboard as the model's item; nullopt when it holds
    // nothing the model carries.
    std::optional<DesktopItem> ReadDesktopClipboard() const;
    // Puts it on the pasteboard in place of what is there (clears it for
    // nothing).
    void WriteToModel(std::optional<DesktopItem> read);

    Pasteboard& m_pasteboard;
    const std::chrono::milliseconds m_pasteWait;
    const std::shared_ptr<PromiseFetcher> m_fetcher;
    std::unique_ptr<QObject> m_context;
    // The pasteboard's observer that posts a look to m_context.
    int m_changeObserver = 0;
    // The pasteboard's change count last carried (either way).
    int m_seenChangeCount = -1;  // none yet
    // The data this bridge gave the desktop's clipboard (null once the
    // clipboard let it go).
    QPointer<QMimeData> m_ownData;
    bool m_settingClipboard = false;
};

}  // namespace klplatform
