#pragma once

#include <string_view>

namespace zorvi {

// An opt-in trace of the stages that a capture and a pointer event pass through, so that a
// benchmark can say where the time between an X event and the pixels it changes goes. With
// ZORVI_TRACE naming a file, each process of the program (the UI process, and through the web
// extension each web process) appends one line per stage to it:
//   <monotonic clock in µs> <process> <pid> <stage>[ <detail>]
// The clock is CLOCK_MONOTONIC, the one every process of the machine reads alike, so the lines
// of the processes and the times of an outside probe can be set side by side. Without the
// variable nothing is written and a stage costs one test.
bool trace_enabled();

// Writes the line of `stage` (one word) with an optional `detail` (one line) in one write.
void trace_stage(std::string_view stage, std::string_view detail = {});

// The process name of the lines this process writes ("ui" unless told otherwise before the
// first line).
void set_trace_process(std::string_view name);

} // namespace zorvi
