#pragma once

namespace klplatform
{

// The text a crash reporter attaches to a report of this process: a
// process-wide pointer to a zero-terminated UTF-8 text that the crash
// reporter reads when the process crashes. Nothing here installs a crash
// reporter; the stand-in keeps the pointer so that its setters can be
// observed. The caller owns the text and serialises writes of the pointer.
//
// The address of the annotation pointer; nullptr when the process has none.
const char** CrashReporterInfoSymbol();

}  // namespace klplatform
