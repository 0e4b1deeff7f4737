#pragma once

// The signals that the session's members raise around the commands they
// send and receive, declared for the member headers; the files that connect
// to or raise them include MemberCommandSignals.h (boost.signals2 stays out
// of the headers that much of the session code includes).

namespace klnetwork
{

// A BCommand passes by: every slot sees it and may change it.
class BCommandSignal;
// A BCommand is offered: the first slot returning true takes it over.
class BCommandFilterSignal;
// A CCommand passes by: every slot sees it.
class CCommandSignal;
// A CCommand is offered: the first slot returning true takes it over.
class CCommandFilterSignal;

}  // namespace klnetwork
