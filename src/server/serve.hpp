#pragma once
// The server itself: reads framed messages from the input, answers requests in tasks of their
// own, handles notifications in order, and writes everything through one writer task.

#include <asio/awaitable.hpp>
#include <chrono>

#include "server/backend.hpp"

namespace kovix::server {

// How long the server goes on after `exit` or the end of the input for what is still on its way
// to the output (requests still running, publications): what comes later is not written.
inline constexpr std::chrono::milliseconds kExitGrace{500};

// Returns after `exit`, at the end of the input or when a message cannot be read, once everything
// on its way to the output has been written, or once kExitGrace has passed (then what was sent so
// far is written and later sends are dropped).
asio::awaitable<void> serve(int input_fd = 0, int output_fd = 1);

// Resets the engine state to "not loaded" when its lock is free (held or poisoned, it is left as it
// is). A loaded engine is freed on the blocking pool: that waits for its library reads to stop.
void clear_engine_state(Backend& backend);

}  // namespace kovix::server
