#pragma once

namespace klinterprocessbase
{

// How many network sessions are open, for callers that look the count up
// by name at run time (nothing in the program calls it directly).
class GatewaySessionAutoUpdate
{
public:
    // The network side's count of open sessions; its session registry is
    // made on the first call (safe when first calls race). Any thread.
    static int SessionCount();
};

}  // namespace klinterprocessbase
