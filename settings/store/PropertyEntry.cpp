#include "settings/store/PropertyEntry.h"

#include <boost/signals2/signal.hpp>

namespace klhelper
{
// Named, not anonymous: the entry's signals (a class of the header) use it.
namespace propertyentry
{
// The answer of the last slot called.
struct LastResult
{
    using result_type = std::optional<bool>;
    template <typename Iterator>
    result_type operator()(Iterator first, Iterator last) const
    {
        result_type result;
        for (; first != last; ++first)
        {
            result = *first;
        }
        return result;
    }
};
}  // namespace propertyentry

using propertyentry::LastResult;

struct PropertyEntry::Signals
{
    boost::signals2::signal<bool(const std::wstring&, const PropertyValue&, const SetContinuation&),
                            LastResult>
        modifySet;
    boost::signals2::signal<void(const std::wstring&, const PropertyValue&)> valueChanged;
    boost::signals2::signal<void(const std::wstring&, int)> intChanged;
    boost::signals2::signal<void(const std::wstring&, bool)> boolChanged;
    boost::signals2::signal<void(const std::wstring&, std::wstring)> stringChanged;
    boost::signals2::signal<void(const std::wstring&, bool)> flagChanged;
};

PropertyEntry::PropertyEntry(const PropertyFlags& flags) : m_flags(flags) {}

PropertyEntry::~PropertyEntry()
{
    delete m_signals.load(std::memory_order_acquire);
}

PropertyEntry::Signals& PropertyEntry::MadeSignals()
{
    Signals* signals = m_signals.load(std::memory_order_acquire);
    if (!signals)
    {
        signals = new Signals();
        m_signals.store(signals, std::memory_order_release);
    }
    return *signals;
}

PropertyFlags PropertyEntry::GetFlags() const
{
    std::lock_guard<std::mutex> lock(m_flagsMutex);
    return m_flags;
}

void PropertyEntry::SetFlags(const PropertyFlags& flags)
{
    std::lock_guard<std::mutex> lock(m_flagsMutex);
    m_flags = flags;
}

boost::signals2::connection PropertyEntry::ConnectModifySet(const ModifySetSlot& slot)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    return MadeSignals().modifySet.connect(slot);
}

boost::signals2::connection PropertyEntry::ConnectValueChanged(const ValueChangedSlot& slot)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    return MadeSignals().valueChanged.connect(slot);
}

boost::signals2::connection PropertyEntry::ConnectIntChanged(const IntChangedSlot& slot)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    return MadeSignals().intChanged.connect(slot);
}

boost::signals2::connection PropertyEntry::ConnectBoolChanged(const BoolChangedSlot& slot)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    return MadeSignals().boolChanged.connect(slot);
}

boost::signals2::connection PropertyEntry::ConnectStringChanged(const StringChangedSlot& slot)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    return MadeSignals().stringChanged.connect(slot);
}

boost::signals2::connection PropertyEntry::ConnectFlagChanged(const FlagChangedSlot& slot)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    return MadeSignals().flagChanged.connect(slot);
}

bool PropertyEntry::HasModifySetSlots() const
{
    const Signals* signals = m_signals.load(std::memory_order_acquire);
    return signals && !signals->modifySet.empty();
}

std::optional<bool> PropertyEntry::RaiseModifySet(const std::wstring& key,
                                                  const PropertyValue& value,
                                                  const SetContinuation& continuation)
{
    Signals* signals = m_signals.load(std::memory_order_acquire);
    if (!signals)
    {
        return std::nullopt;
    }
    return signals->modifySet(key, value, continuation);
}

void PropertyEntry::RaiseChanged(const std::wstring& key, const PropertyValue& value)
{
    Signals* signals = m_signals.load(std::memory_order_acquire);
    if (!signals)
    {
        return;
    }
    if (!signals->intChanged.empty())
    {
        if (value.Kind() == PropertyKindInt)
        {
            signals->intChanged(key, boost::get<int>(value));
        }
    }
    else if (!signals->boolChanged.empty())
    {
        if (value.Kind() == PropertyKindBool)
        {
            signals->boolChanged(key, boost::get<bool>(value));
        }
    }
    else if (!signals->stringChanged.empty())
    {
        if (value.Kind() == PropertyKindString)
        {
            signals->stringChanged(key, boost::get<std::wstring>(value));
        }
    }
    if (!signals->valueChanged.empty())
    {
        signals->valueChanged(key, value);
    }
}

}  // namespace klhelper
