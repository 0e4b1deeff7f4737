#include "app/boxes/KLSingleton.h"

#include <mutex>
#include <set>

namespace
{

// The resets of the classes whose instance has been made at least once.
struct Resets
{
    std::mutex mutex;
    std::set<void (*)()> functions;
};

Resets& TheResets()
{
    static Resets resets;
    return resets;
}

}  // namespace

void KLSingletonTable::ResetSharedInstances()
{
    std::set<void (*)()> functions;
    {
        Resets& resets = TheResets();
        std::lock_guard<std::mutex> lock(resets.mutex);
        functions = resets.functions;
    }
    for (void (*reset)() : functions)
    {
        reset();
    }
}

void KLSingletonTable::Add(void (*reset)())
{
    Resets& resets = TheResets();
    std::lock_guard<std::mutex> lock(resets.mutex);
    resets.functions.insert(reset);
}
