#pragma once
// The server itself: reads framed messages from the input, answers requests in tasks of their
// own, handles notifications in order, and writes everything through one writer task.

#include <asio/awaitable.hpp>

#include "server/backend.hpp"

namespace kovix::server {

// Returns after `exit`, at the end of the input or when a message cannot be read, and only once
// everything on its way to the output has been written (requests still running are answered).
asio::awaitable<void> serve(int input_fd = 0, int output_fd = 1);

// Waits for the engine state lock and resets the state to "not loaded" (a poisoned lock is left
// as it is).
void clear_engine_state(Backend& backend);

}  // namespace kovix::server
