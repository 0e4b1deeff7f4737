#pragma once

// The body of the one empty thread the launch starts, so that the threading
// of the interface is set up before any other thread starts.
class DummyThread
{
public:
    void DoNothing() {}
};
