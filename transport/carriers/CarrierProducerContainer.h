#pragma once

namespace klasiolib
{

class RemoteSession;

// The carrier producers of one session (the UDP carriers on request). The
// session owns the container; the UDP transport fills in its operations.
class CarrierProducerContainer
{
public:
    virtual ~CarrierProducerContainer() = default;
};

}  // namespace klasiolib
