#pragma once

#include <memory>

#include "platform/process/SharedSlot.h"

namespace klhelper
{

// A process-wide object created on first use and released at shutdown, held
// in a SharedSlot: GetInstance() creates it once (a constructor that throws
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
        return Slot().GetOrCreate([] { return std::make_shared<T>(); });
    }
    static std::shared_ptr<T> Peek() { return Slot().Get(); }
    static void Release() { Slot().Set(nullptr); }

protected:
    ProcessWideInstance() = default;
    ~ProcessWideInstance() = default;

private:
    static klplatform::SharedSlot<T>& Slot()
    {
        static klplatform::SharedSlot<T> slot;
        return slot;
    }
};

}  // namespace klhelper
