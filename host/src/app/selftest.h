#pragma once

#include "context/app.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace zorvi {

// The number of passes a value of ZORVI_SELFTEST asks for: an unsigned 32-bit decimal number,
// digits only after an optional "+"; anything else (none, empty, a blank, a sign, too large)
// gives 1, and 0 acts like 1.
uint32_t selftest_pass_limit(std::optional<std::string_view> value);

// The limit as the environment gives it now; read again after every pass.
uint32_t selftest_pass_limit();

// Where every pass saves its crop: the temporary folder joined with "zorvi-selftest.png".
std::filesystem::path selftest_file_path();

// The body of the start-up thread: 800 ms, then the first capture.
void selftest_start_thread(App& app);

// Runs selftest_start_thread on a new thread that nobody waits for. A thread that cannot be
// started ends the process.
void spawn_selftest_start_thread(App& app);

// Starts one pass for the display `monitor` on app.pool and returns at once. Every wait of the
// pass is a timer of the pool, so no worker sleeps.
void selftest_loop(App& app, uint32_t monitor);

// Opens the test's pinned window with the crop and logs the outcome. Main thread.
void selftest_pin(App& app, std::vector<uint8_t> png);

} // namespace zorvi
