#pragma once

#include <gtest/gtest.h>

#include "core/io/CIOService.h"
#include "core/threads/RecurringTimer.h"

namespace kltest
{

// The I/O service exists once per process and its worker runs until it is
// shut down: a test binary whose tests share it registers this once (as a
// global test environment), so that the worker stops after the last test and
// before the process's static objects (the logger among them) go away, and
// no late handler runs into them. Tests that shut the service down
// themselves run in a child process of their own.
class IOServiceShutdownAtExit : public ::testing::Environment
{
public:
    void TearDown() override
    {
        klhelper::RecurringTimer::StopAll();
        klhelper::CIOService::Shutdown();
        klhelper::CIOService::Destroy();
    }
};

}  // namespace kltest
