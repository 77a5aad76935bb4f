#pragma once

// A core stops when it is sent SIGINT, SIGTERM or SIGHUP, and then always gives the system's settings back.
namespace fenwa::service {

// Keeps those signals for WaitForStop. Call it before any thread is started.
void HoldStopSignals();
void WaitForStop();
// From any thread.
void RequestStop();

}  // namespace fenwa::service
