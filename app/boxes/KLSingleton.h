#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

// The base of the interface's process-wide singletons: one shared instance
// per class, created on first use under one process-wide lock and held by a
// process-wide table until ResetSharedInstances(). Any thread.
//
//   class KLNotificationCenter : public KLSingleton<KLNotificationCenter> { … };
//   KLNotificationCenter::SharedInstance()->…
//
// A constructor that throws leaves no entry; the exception reaches the caller.
// The constructor must not ask for another singleton's instance (the table's
// lock is held while it runs).
class KLSingletonTable
{
public:
    // The instance stored under `className`, made by `create` when absent.
    static std::shared_ptr<void> Get(const std::string& className,
                                     const std::function<std::shared_ptr<void>()>& create);
    // Drops every instance; the next request for any class makes a new one.
    static void ResetSharedInstances();
    // Drops the instance of one class.
    static void Reset(const std::string& className);
};

template <typename Derived>
class KLSingleton
{
public:
    // Holders may keep the returned pointer; after a reset it is no longer
    // the shared instance.
    static std::shared_ptr<Derived> SharedInstance()
    {
        return std::static_pointer_cast<Derived>(
            KLSingletonTable::Get(typeid(Derived).name(), []
                                  { return std::shared_ptr<void>(std::make_shared<Derived>()); }));
    }
    static void ResetSharedInstances() { KLSingletonTable::ResetSharedInstances(); }
    // Drops this class's instance only.
    static void ResetSharedInstance() { KLSingletonTable::Reset(typeid(Derived).name()); }

protected:
    KLSingleton() = default;
    ~KLSingleton() = default;
};
