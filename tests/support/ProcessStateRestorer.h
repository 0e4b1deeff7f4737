#pragma once

namespace kltest
{

// Puts back, after every test, the process-wide state that tests change and
// that code reads from anywhere: the product edition (klhelper::SetEdition).
// So no test runs in the edition an earlier one left, whatever the order.
// Installed by the test binaries' entry points after InitGoogleTest.
void InstallProcessStateRestorer();

}  // namespace kltest
