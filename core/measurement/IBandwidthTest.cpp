#include "core/measurement/IBandwidthTest.h"

namespace klhelper
{

IBandwidthTest::~IBandwidthTest() = default;

}  // namespace klhelper
