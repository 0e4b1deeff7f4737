#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace klplatform
{

// The one object a page of the engine's web view reaches the program
// through ("webViewInternal" on the page's web channel): a request to a
// path of the page's own origin, answered as {status, type, body}. The view
// decides what answers (QtEngineWebView::AnswerPageCall). Main thread.
class QtEngineChannel : public QObject
{
    Q_OBJECT

public:
    using Answer =
        std::function<QVariantMap(const QString& method, const QString& path, const QString& body)>;

    explicit QtEngineChannel(Answer answer, QObject* parent = nullptr);

    Q_INVOKABLE QVariantMap request(const QString& method, const QString& path,
                                    const QString& body);

private:
    const Answer m_answer;
};

}  // namespace klplatform
