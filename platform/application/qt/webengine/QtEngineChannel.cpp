/*
 * Passes each request a page makes over the web channel to the function given at construction and
 * returns that function's map unchanged.
 */
#include "platform/application/qt/webengine/QtEngineChannel.h"

#include <utility>

namespace klplatform
{

QtEngineChannel::QtEngineChannel(Answer answer, QObject* parent)
    : QObject(parent), m_answer(std::move(answer))
{
}

QVariantMap QtEngineChannel::request(const QString& method, const QString& path,
                                     const QString& body)
{
    return m_answer(method, path, body);
}

}  // namespace klplatform
