#pragma once

#include <memory>

#include "platform/process/SharedSlot.h"

// The base of the interface's process-wide singletons: one shared instance
// per class, created on first use and held in a SharedSlot of its class until
// ResetSharedInstances() or its own reset. Any thread.
//
//   class KLNotificationCenter : public KLSingleton<KLNotificationCenter> { … };
//   KLNotificationCenter::SharedInstance()->…
//
// A constructor that throws leaves no instance; the exception reaches the
// caller. A constructor may ask for other singletons, never for its own.
class KLSingletonTable
{
public:
    // Drops every instance; the next request for any class makes a new one.
    // The instances are released outside every lock, so their destructors may
    // use singletons.
    static void ResetSharedInstances();
    // Adds a class's reset to the ones ResetSharedInstances() calls (once per
    // class however often it is added).
    static void Add(void (*reset)());
};

template <typename Derived>
class KLSingleton
{
public:
    // Holders may keep the returned pointer; after a reset it is no longer
    // the shared instance.
    static std::shared_ptr<Derived> SharedInstance()
    {
        return Slot().GetOrCreate(
            []
            {
                KLSingletonTable::Add(&ResetSharedInstance);
                return std::make_shared<Derived>();
            });
    }
    static void ResetSharedInstances() { KLSingletonTable::ResetSharedInstances(); }
    // Drops this class's instance only.
    static void ResetSharedInstance() { Slot().Set(nullptr); }

protected:
    KLSingleton() = default;
    ~KLSingleton() = default;

private:
    static klplatform::SharedSlot<Derived>& Slot()
    {
        static klplatform::SharedSlot<Derived> slot;
        return slot;
    }
};
