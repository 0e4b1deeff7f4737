#pragma once

#include "core/threads/ProcessWideInstance.h"

namespace klgui
{

// The process-wide chat processor and its chats.
class CBuddyChatProcessor : public klhelper::ProcessWideInstance<CBuddyChatProcessor>
{
public:
    static void Create() { GetInstance(); }
    // Empties the list of chats.
    void CloseAll(bool /*notify*/) {}
};

}  // namespace klgui
