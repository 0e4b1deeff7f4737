#include "platform/application/windows/WindowStack.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace klplatform
{
namespace
{
struct Stack
{
    std::mutex mutex;
    std::int64_t key = 0;
    std::int64_t front = 0;
    std::set<std::int64_t> miniaturized;
    int nextToken = 1;
    std::map<int, std::shared_ptr<KeyWindowResignedObserver>> resignedObservers;
    std::map<int, std::shared_ptr<KeyWindowObserver>> keyObservers;
};

Stack& TheStack()
{
    static Stack stack;
    return stack;
}
}  // namespace

WindowFrame MainScreenVisibleFrame()
{
    const WindowFrame screen = MainScreenFrame();
    const ScreenEdges edges = MainScreenReservedEdges();
    // The frame's origin is its bottom left corner.
    return {screen.x + edges.left, screen.y + edges.bottom,
            std::max(0.0, screen.width - edges.left - edges.right),
            std::max(0.0, screen.height - edges.top - edges.bottom)};
}

void MakeKeyAndOrderFront(std::int64_t windowNumber)
{
    auto& stack = TheStack();
    std::int64_t resigned = 0;
    std::vector<std::shared_ptr<KeyWindowResignedObserver>> observers;
    std::vector<std::shared_ptr<KeyWindowObserver>> keyObservers;
    {
        std::lock_guard<std::mutex> lock(stack.mutex);
        if (stack.key != windowNumber)
        {
            resigned = stack.key;
        }
        stack.key = windowNumber;
        if (windowNumber != 0)
        {
            stack.front = windowNumber;
            stack.miniaturized.erase(windowNumber);
        }
        if (resigned != 0)
        {
            for (const auto& entry : stack.resignedObservers)
            {
                observers.push_back(entry.second);
            }
        }
        if (windowNumber != 0)
        {
            for (const auto& entry : stack.keyObservers)
            {
                keyObservers.push_back(entry.second);
            }
        }
    }
    for (const auto& observer : observers)
    {
        (*observer)(resigned);
    }
    for (const auto& observer : keyObservers)
    {
        (*observer)(windowNumber);
    }
}

int AddKeyWindowObserver(KeyWindowObserver observer)
{
    auto& stack = TheStack();
    std::lock_guard<std::mutex> lock(stack.mutex);
    const int token = stack.nextToken++;
    stack.keyObservers[token] = std::make_shared<KeyWindowObserver>(std::move(observer));
    return token;
}

void RemoveKeyWindowObserver(int token)
{
    auto& stack = TheStack();
    std::lock_guard<std::mutex> lock(stack.mutex);
    stack.keyObservers.erase(token);
}

int AddKeyWindowResignedObserver(KeyWindowResignedObserver observer)
{
    auto& stack = TheStack();
    std::lock_guard<std::mutex> lock(stack.mutex);
    const int token = stack.nextToken++;
    stack.resignedObservers[token] =
        std::make_shared<KeyWindowResignedObserver>(std::move(observer));
    return token;
}

void RemoveKeyWindowResignedObserver(int token)
{
    auto& stack = TheStack();
    std::lock_guard<std::mutex> lock(stack.mutex);
    stack.resignedObservers.erase(token);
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
