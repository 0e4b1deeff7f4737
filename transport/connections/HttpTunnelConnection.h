#pragma once

namespace klasiolib
{

// What the HTTP carrier asks of an outgoing HTTP tunnel connection.
class IFastModeConnection
{
public:
    virtual ~IFastModeConnection() = default;
    // Whether its fast-mode connect succeeded.
    virtual bool IsHttpFastActive() const = 0;
};

}  // namespace klasiolib
