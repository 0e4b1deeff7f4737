#pragma once

#include <memory>
#include <utility>

#include "core/io/IDispatcher.h"
#include "gui/contacts/account/Account.h"
#include "gui/contacts/account/requests/ErrorCode.h"

namespace klguibackend
{
namespace Detail
{

// How the account hands a caller its result or error: posted to the
// dispatcher, and only to a callable the caller gave.
template <typename Result>
void PostResult(klclientbase::IDispatcher& dispatcher,
                const std::shared_ptr<ResultAndErrorCallback<Result>>& callback, Result result)
{
    if (!callback)
    {
        return;
    }
    dispatcher.Post(
        [callback, result]
        {
            if (callback->onResult)
            {
                callback->onResult(result);
            }
        });
}

template <typename Result>
void PostError(klclientbase::IDispatcher& dispatcher,
               const std::shared_ptr<ResultAndErrorCallback<Result>>& callback, ErrorCode error)
{
    if (!callback)
    {
        return;
    }
    dispatcher.Post(
        [callback, error]
        {
            if (callback->onError)
            {
                callback->onError(error);
            }
        });
}

// The same at once, on the calling thread.
template <typename Result>
void CallError(const std::shared_ptr<ResultAndErrorCallback<Result>>& callback,
               const ErrorCode& error)
{
    if (callback && callback->onError)
    {
        callback->onError(error);
    }
}

// The account's own failures (category 1).
inline ErrorCode BackendError(int code, std::wstring text = std::wstring())
{
    return ErrorCode(code, ErrorCode::CategoryBackend, std::move(text));
}

}  // namespace Detail
}  // namespace klguibackend
