#pragma once

#include <memory>

namespace klencrypt
{
class CryptoKeyRSA;
}

namespace kltest
{

// The key pair of the built-in test root (the root that machines running
// with "UseTestMasterKeys" trust): test deployment data, as the master
// servers' test keys are, for certificate authorities of the tests that
// must sign for whole instances of the product. Read once; thread-safe.
std::shared_ptr<klencrypt::CryptoKeyRSA> TestDeploymentRootKey();

}  // namespace kltest
