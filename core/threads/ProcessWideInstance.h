#pragma once

#include <memory>
#include <mutex>

namespace klhelper
{

// A process-wide object created on first use and released at shutdown:
// GetInstance() creates it once under a mutex (a constructor that throws
// leaves it absent), Peek() never creates, Release() drops it so that holders
// of counted copies keep theirs alive until they let go. Any thread.
//
//   class CNameCache : public klhelper::ProcessWideInstance<CNameCache> { … };
template <typename T>
class ProcessWideInstance
{
public:
    static std::shared_ptr<T> GetInstance()
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        if (!State().instance)
        {
            State().instance = std::make_shared<T>();
        }
        return State().instance;
    }
    static std::shared_ptr<T> Peek()
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        return State().instance;
    }
    static void Release()
    {
        std::shared_ptr<T> released;
        {
            std::lock_guard<std::mutex> lock(State().mutex);
            released.swap(State().instance);
        }
    }

protected:
    ProcessWideInstance() = default;
    ~ProcessWideInstance() = default;

private:
    struct Slot
    {
        std::mutex mutex;
        std::shared_ptr<T> instance;
    };
    static Slot& State()
    {
        static Slot slot;
        return slot;
    }
};

}  // namespace klhelper
