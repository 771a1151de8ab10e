#pragma once

// SIGINT, SIGTERM and SIGHUP only raise a flag (SIGPIPE is ignored): the workers stop between blocks and remove the file
// they were writing, and the main thread reports and exits. A second signal ends the process
// at once (the handlers reset themselves).
namespace StopSignal
{
void install();

// Whether a stop was asked for; cheap enough to poll between blocks.
bool requested();

// The signal that asked for the stop, or 0.
int received();
} // namespace StopSignal
