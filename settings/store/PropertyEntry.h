#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "core/bytes/PropertyValue.h"
#include "core/threads/SignalConnectionDeclarations.h"
#include "settings/store/PropertyFlags.h"

namespace klhelper
{

// Stores a value for a key without running the modify-set function again.
using SetContinuation = std::function<void(const std::wstring&, const PropertyValue&)>;
// Answers false when the store must not apply the value it was given.
using ModifySetSlot =
    std::function<bool(const std::wstring&, const PropertyValue&, const SetContinuation&)>;
using ValueChangedSlot = std::function<void(const std::wstring&, const PropertyValue&)>;
using IntChangedSlot = std::function<void(const std::wstring&, int)>;
using BoolChangedSlot = std::function<void(const std::wstring&, bool)>;
using StringChangedSlot = std::function<void(const std::wstring&, std::wstring)>;
using FlagChangedSlot = std::function<void(const std::wstring&, bool)>;

// The registration of one key: its flags, its signals and its readers-writer
// lock. Signals call their slots in connection order in the raising thread;
// connecting takes the lock exclusively. The signals are made at the first
// connection: most keys never get a slot, and a settings object registers
// hundreds of keys (six signals each made and destroyed took a tenth of the
// interface tests' time).
class PropertyEntry
{
public:
    explicit PropertyEntry(const PropertyFlags& flags);
    ~PropertyEntry();
    PropertyEntry(const PropertyEntry&) = delete;
    PropertyEntry& operator=(const PropertyEntry&) = delete;

    PropertyFlags GetFlags() const;
    void SetFlags(const PropertyFlags& flags);
    std::shared_mutex& Lock() const { return m_lock; }

    boost::signals2::connection ConnectModifySet(const ModifySetSlot& slot);
    boost::signals2::connection ConnectValueChanged(const ValueChangedSlot& slot);
    boost::signals2::connection ConnectIntChanged(const IntChangedSlot& slot);
    boost::signals2::connection ConnectBoolChanged(const BoolChangedSlot& slot);
    boost::signals2::connection ConnectStringChanged(const StringChangedSlot& slot);
    boost::signals2::connection ConnectFlagChanged(const FlagChangedSlot& slot);

    bool HasModifySetSlots() const;
    // The answer of the last slot called; nothing when none was called.
    std::optional<bool> RaiseModifySet(const std::wstring& key, const PropertyValue& value,
                                       const SetContinuation& continuation);
    // Of the int, bool and string signals only the first with slots counts,
    // and only when the value's kind fits it; then the value signal.
    void RaiseChanged(const std::wstring& key, const PropertyValue& value);

private:
    struct Signals;

    // The signals, made if need be; called with m_lock held exclusively.
    Signals& MadeSignals();

    mutable std::shared_mutex m_lock;
    mutable std::mutex m_flagsMutex;
    PropertyFlags m_flags;
    // Null until the first connection; owned. Set once, so that raising
    // (which may run beside a connection) reads it without the lock.
    std::atomic<Signals*> m_signals{nullptr};
};

}  // namespace klhelper
