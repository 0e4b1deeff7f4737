#pragma once

#include <initializer_list>
#include <string>

struct pa_stream;

namespace klplatform
{

class PulseAudioHardware;

// With the main loop's lock held, off its thread (the state callbacks of the
// streams signal the loop): waits until every stream is ready. False when
// one fails, after a warning in the window log of `failure` followed by the
// server's reason; the caller then releases the streams.
bool AwaitStreamsReady(PulseAudioHardware& hardware, std::initializer_list<pa_stream*> streams,
                       const std::string& failure);

}  // namespace klplatform
