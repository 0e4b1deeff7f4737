#pragma once

namespace klgui
{

// Who listens for a server message: called with its ID whenever that
// message arrives (CMessageLayer::RegisterMasterMessageHandler).
class IMasterMessageHandler
{
public:
    IMasterMessageHandler() = default;
    virtual ~IMasterMessageHandler() = default;
    IMasterMessageHandler(const IMasterMessageHandler&) = delete;
    IMasterMessageHandler& operator=(const IMasterMessageHandler&) = delete;

    virtual void OnMasterMessage(int messageID) = 0;
};

}  // namespace klgui
