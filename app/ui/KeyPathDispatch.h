#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

// Observation notices dispatched by key path. An observer that watches
// several key paths of an object gives one handler per key path instead of
// one handler that tells them apart; notices of a key path without a handler
// of its own go to the observer's general handler. Where an object of the
// interface would exchange its general handler for a dispatcher at run time,
// here the table is the handler that observers register, holding the general
// one as its fallback.
//
// A handler belongs to the observer method "observe<KeyPath>OfObject:
// change:context:", the key path with its first character in capitals, so
// "name" and "Name" share one handler, as they share one method name.
// Not locked: built before the observations start, then only read; handlers
// run on the thread that delivers the notice.
namespace klui
{

template <typename Notice>
class KeyPathDispatchTable
{
public:
    using Handler = std::function<void(const std::wstring& keyPath, const Notice& notice)>;

    // The general handler, for key paths without a handler of their own.
    explicit KeyPathDispatchTable(Handler general) : m_general(std::move(general)) {}

    // Registers (or replaces) the handler of the key path's observer method.
    void On(const std::wstring& keyPath, Handler handler)
    {
        m_handlers[ObserverMethodName(keyPath)] = std::move(handler);
    }

    // Delivers one notice: to the key path's handler, else to the general one.
    void Dispatch(const std::wstring& keyPath, const Notice& notice) const
    {
        const auto found = m_handlers.find(ObserverMethodName(keyPath));
        const Handler& handler = found != m_handlers.end() ? found->second : m_general;
        if (handler)
        {
            handler(keyPath, notice);
        }
    }

    // "observe" + the key path with its first character in capitals +
    // "OfObject:change:context:"; the empty key path gives
    // "observeOfObject:change:context:".
    static std::wstring ObserverMethodName(const std::wstring& keyPath);

private:
    Handler m_general;
    std::map<std::wstring, Handler> m_handlers;
};

// The capitalised form of one character (title case where it has one).
wchar_t CapitalizedCharacter(wchar_t character);

template <typename Notice>
std::wstring KeyPathDispatchTable<Notice>::ObserverMethodName(const std::wstring& keyPath)
{
    std::wstring name = L"observe";
    if (!keyPath.empty())
    {
        name.push_back(CapitalizedCharacter(keyPath.front()));
        name.append(keyPath, 1, std::wstring::npos);
    }
    return name + L"OfObject:change:context:";
}

}  // namespace klui
