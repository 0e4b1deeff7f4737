#include "platform/application/windows/WindowStack.h"

#include <mutex>
#include <set>

namespace klplatform
{
namespace
{
constexpr double kMenuBarHeight = 22;

struct Stack
{
    std::mutex mutex;
    std::int64_t key = 0;
    std::int64_t front = 0;
    std::set<std::int64_t> miniaturized;
};

Stack& TheStack()
{
    static Stack stack;
    return stack;
}
}  // namespace

WindowFrame MainScreenVisibleFrame()
{
    WindowFrame frame = MainScreenFrame();
    frame.height -= kMenuBarHeight;
    return frame;
}

void MakeKeyAndOrderFront(std::int64_t windowNumber)
{
    auto& stack = TheStack();
    std::lock_guard<std::mutex> lock(stack.mutex);
    stack.key = windowNumber;
    if (windowNumber != 0)
    {
        stack.front = windowNumber;
        stack.miniaturized.erase(windowNumber);
    }
}

std::int64_t KeyWindowNumber()
{
    auto& stack = TheStack();
    std::lock_guard<std::mutex> lock(stack.mutex);
    return stack.key;
}

std::int64_t FrontWindowNumber()
{
    auto& stack = TheStack();
    std::lock_guard<std::mutex> lock(stack.mutex);
    return stack.front;
}

void SetMiniaturized(std::int64_t windowNumber, bool miniaturized)
{
    auto& stack = TheStack();
    std::lock_guard<std::mutex> lock(stack.mutex);
    if (miniaturized)
    {
        stack.miniaturized.insert(windowNumber);
    }
    else
    {
        stack.miniaturized.erase(windowNumber);
    }
}

bool IsMiniaturized(std::int64_t windowNumber)
{
    auto& stack = TheStack();
    std::lock_guard<std::mutex> lock(stack.mutex);
    return stack.miniaturized.count(windowNumber) != 0;
}

}  // namespace klplatform
