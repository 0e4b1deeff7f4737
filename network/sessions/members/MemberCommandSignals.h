#pragma once

#include <boost/signals2/signal.hpp>

#include "core/threads/FirstTrueCombiner.h"
#include "network/sessions/members/MemberCommandSignalDeclarations.h"

namespace klhelper
{
class BCommand;
class CCommand;
}  // namespace klhelper

namespace klnetwork
{

// Slots run in the raising thread, in connection order; with the filter
// signals a slot answering true ends the call (FirstTrueCombiner).
class BCommandSignal : public boost::signals2::signal<void(klhelper::BCommand&)>
{
};

class BCommandFilterSignal
    : public boost::signals2::signal<bool(klhelper::BCommand&), klhelper::FirstTrueCombiner>
{
};

class CCommandSignal : public boost::signals2::signal<void(const klhelper::CCommand&)>
{
};

class CCommandFilterSignal
    : public boost::signals2::signal<bool(const klhelper::CCommand&), klhelper::FirstTrueCombiner>
{
};

}  // namespace klnetwork
