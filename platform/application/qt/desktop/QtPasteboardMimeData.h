#pragma once

#include <QMimeData>

#include <chrono>
#include <memory>
#include <string>

#include "platform/application/pasteboard/Pasteboard.h"

namespace klplatform
{

class PromiseFetcher;

// One item of the model's pasteboard as the desktop's clipboard offers it:
// text (UTF-8 or UTF-16 in the model) as "text/plain", HTML, PNG and file
// lists as "text/uri-list" (rewritten from the paths, so that only
// well-formed local file URLs leave). A promised type is asked only when an
// application of the desktop pastes it: through the pasteboard while the
// item is still the one there (which keeps the answer), else through the
// item's own promise; each wait is bounded (`pasteWait`), and a paste that
// got nothing in time is logged and answered empty.
// Main thread (Qt asks the clipboard's data there).
class QtPasteboardMimeData final : public QMimeData
{
public:
    QtPasteboardMimeData(Pasteboard& pasteboard, PasteboardItem item, int changeCount,
                         std::shared_ptr<PromiseFetcher> fetcher,
                         std::chrono::milliseconds pasteWait);

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    // The model's type that stands for a format of the desktop; empty for
    // none.
    std::string ModelTypeOf(const QString& mimeType) const;
    std::optional<PasteboardBytes> BytesOf(const std::string& modelType) const;

    Pasteboard& m_pasteboard;
    const PasteboardItem m_item;
    const int m_changeCount;
    const std::shared_ptr<PromiseFetcher> m_fetcher;
    const std::chrono::milliseconds m_pasteWait;
};

}  // namespace klplatform
