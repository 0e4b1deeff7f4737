#pragma once

#include "core/bytes/ByteArrayTuple.h"

namespace klencrypt
{

class Certificate;

// The self-signed root certificates against which the secure channel checks
// the CA certificates that servers send: the production root, or the test
// root when `useTestRoot` is set (the setting "UseTestMasterKeys"). Each is
// read from the deployment's root table on its first use, thread-safely; a
// record that does not read as a certificate gives an invalid root, with
// which verification refuses everything. Later calls return the same object.
const Certificate& GetBuiltInRootCertificate(bool useTestRoot);

// The root of a table of two 608-byte certificate records, production first
// and test second; an invalid certificate when the table is too short.
Certificate ReadRootCertificate(const klhelper::ByteArrayTuple& table, bool useTestRoot);

}  // namespace klencrypt
