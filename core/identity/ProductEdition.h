#pragma once

#include <cstdint>
#include <string>

namespace klhelper
{

// The product-module number: which edition of the product family this
// program is. Set once at start-up, before any settings are registered;
// 0 while unset. Code that differs by edition asks the predicates below.

// Stores the number; a later 0 does not replace a stored number.
void SetEdition(std::uint32_t moduleNumber);
std::uint32_t GetEdition();
// Puts back a number that GetEdition gave earlier, 0 included: for code that
// runs something in another edition and then returns to the one before.
void RestoreEdition(std::uint32_t moduleNumber);

// Modules 3, 11, 12 and 24.
bool IsEditionCustomized();
// The meeting-join modules 10, 11 and 20.
bool IsEditionPocketmeet();
// Modules 4 and 12.
bool IsEditionUnattended();
// Module 5.
bool IsEditionModule5();
bool IsEditionModule23();
bool IsEditionModule21();
bool IsEditionModule26();
// The single-purpose support modules 2 and 3.
bool IsEditionPockethelp();
// Neither a meeting-join nor a single-purpose support module (module 0 included).
bool IsEditionFullFeatured();
// Modules 1, 5, 6 and 24.
bool IsEditionFullClient();
// The editions that run without installation: modules 2, 3, 5, 6, 10 and 11.
bool IsEditionWithoutInstallation();
// Modules 20, 21, 23 and 25.
bool IsEditionModule20_21_23_25();
bool IsEditionModule25();
// A full client, an unattended host or a single-purpose support module:
// modules 1, 2, 3, 4, 5, 6, 12 and 24.
bool IsEditionFullUnattendedOrPockethelp();
// Modules 2, 3, 4 and 12.
bool IsEditionUnattendedOrPockethelp();

// Feature gates: each is consulted by one feature (login server, session
// list, participant manager, local network, support-module manager, the
// feature masks). Their definitions are fixed per edition.
bool EditionGate1();   // module is not 23
bool EditionGate2();   // module is not 23
bool EditionGate3();   // as IsEditionFullFeatured
bool EditionGate4();   // as IsEditionFullFeatured
bool EditionGate5();   // always
bool EditionGate6();   // as IsEditionPocketmeet
bool EditionGate7();   // as IsEditionFullFeatured
bool EditionGate8();   // full client or module 23
bool EditionGate9();   // as IsEditionFullFeatured
bool EditionGate10();  // never
bool EditionGate11();  // never
bool EditionGate12();  // never
bool EditionGate13();  // as IsEditionFullFeatured
bool EditionGate14();  // full client or module 23
bool EditionGate15();  // never
bool EditionGate16();  // never
bool EditionGate17();  // full client or module 23
bool EditionGate18();  // never
bool EditionGate19();  // always
bool EditionGate20();  // always

// Meeting version flags (bits 1, 2, 4, 8 and 16) of two participants: whether
// a participant with the first flags may meet one with the second.
bool AreMeetingVersionsCompatible(std::uint32_t first, std::uint32_t second);
// Equal flags, or the second has bit 2 or bit 4.
bool IsMeetingVersionCompatible(std::uint32_t first, std::uint32_t second);

}  // namespace klhelper
