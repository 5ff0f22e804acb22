#pragma once

namespace kovix::server {

// Builds the runtime, serves the protocol on standard input and output until `exit` or the end of
// input, shuts the runtime down and returns the process exit code (always 0).
int run();

}  // namespace kovix::server
