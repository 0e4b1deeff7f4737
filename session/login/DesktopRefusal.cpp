/*
 * Keeps one process-wide text behind a mutex; the setter moves its argument in and the reader gets
 * a copy of its own.
 */
#include "session/login/DesktopRefusal.h"

#include <mutex>
#include <utility>

namespace klshared
{
namespace
{
std::mutex g_refusalMutex;
std::wstring g_refusal;
}  // namespace

void SetDesktopRefusal(std::wstring text)
{
    std::lock_guard<std::mutex> lock(g_refusalMutex);
    g_refusal = std::move(text);
}

std::wstring DesktopRefusal()
{
    std::lock_guard<std::mutex> lock(g_refusalMutex);
    return g_refusal;
}

}  // namespace klshared
