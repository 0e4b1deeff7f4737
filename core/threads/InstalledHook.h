#pragma once

#include <mutex>
#include <utility>

namespace klhelper
{

// A process-wide function that a higher layer installs for a lower one to
// call (a dialog that asks the user, a window factory): Install replaces it
// (an empty one removes it), Get hands out a copy, so that callers run it
// outside the lock. `Tag` keeps hooks of the same function type apart. Any
// thread.
//
//   using Hook = klhelper::InstalledHook<PasswordPrompt, PasswordPrompt::Asker>;
template <typename Tag, typename Function>
class InstalledHook
{
public:
    static void Install(Function function)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Stored() = std::move(function);
    }
    static Function Get()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Stored();
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static Function& Stored()
    {
        static Function function;
        return function;
    }
};

}  // namespace klhelper
