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

}  // namespace klhelper
