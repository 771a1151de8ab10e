#pragma once

// SIGINT, SIGTERM and SIGHUP only raise a flag (SIGPIPE is ignored, a failed write says it):
// the workers stop between blocks and remove the file they were writing, and the main thread
// reports and exits. A second signal ends the process at once (the handlers reset themselves).
namespace StopSignal
{
void install();

// A stop asked for by the tool itself, as if signal had come: SIGPIPE when the reader of its
// output went away, which the tool ignores so that it can clean up before it ends as that
// signal would have ended it.
void request (int signal);

// Whether the stop came from a reader that went away (a write to it failed with EPIPE).
bool readerWentAway();

// Notes a failed write to the report's reader: a reader that went away asks for a stop.
void noteWriteFailure (int error);

// Whether a stop was asked for; cheap enough to poll between blocks.
bool requested();

// The signal that asked for the stop, or 0.
int received();
} // namespace StopSignal
