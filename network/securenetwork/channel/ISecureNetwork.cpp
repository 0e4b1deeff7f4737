/*
 * Gives the interface's virtual destructor its one out-of-line definition.
 */
#include "network/securenetwork/channel/ISecureNetwork.h"

namespace klencrypt
{

ISecureNetwork::~ISecureNetwork() = default;

}  // namespace klencrypt
