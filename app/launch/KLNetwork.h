#pragma once

#include "network/NetworkStartup.h"

namespace klconfig
{

// The interface's network hooks: the interface process needs none of them.
class KLNetwork : public klnetwork::IKLNetwork
{
};

}  // namespace klconfig
