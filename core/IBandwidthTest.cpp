/*
 * Holds the interface's destructor, defaulted here rather than in the header.
 */
#include "core/IBandwidthTest.h"

namespace klhelper
{

IBandwidthTest::~IBandwidthTest() = default;

}  // namespace klhelper
