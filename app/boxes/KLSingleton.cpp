#include "app/boxes/KLSingleton.h"

#include <map>
#include <mutex>

namespace
{

struct Table
{
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<void>> instances;
};

Table& TheTable()
{
    static Table table;
    return table;
}

}  // namespace

std::shared_ptr<void> KLSingletonTable::Get(const std::string& className,
                                            const std::function<std::shared_ptr<void>()>& create)
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.instances.find(className);
    if (found != table.instances.end())
    {
        return found->second;
    }
    std::shared_ptr<void> instance = create();
    table.instances.emplace(className, instance);
    return instance;
}

void KLSingletonTable::ResetSharedInstances()
{
    std::map<std::string, std::shared_ptr<void>> released;
    {
        Table& table = TheTable();
        std::lock_guard<std::mutex> lock(table.mutex);
        released.swap(table.instances);
    }
    // The instances go away outside the lock, so their destructors may use singletons.
}

void KLSingletonTable::Reset(const std::string& className)
{
    std::shared_ptr<void> released;
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.instances.find(className);
    if (found != table.instances.end())
    {
        released = std::move(found->second);
        table.instances.erase(found);
    }
}
