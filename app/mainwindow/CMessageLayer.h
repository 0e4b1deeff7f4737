#pragma once

#include <memory>

// The server message layer: messages of the master servers shown to the user.
class CMessageLayer
{
public:
    static std::shared_ptr<CMessageLayer> Create();
};
