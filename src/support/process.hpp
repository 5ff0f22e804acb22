#pragma once
// Running an external program as a child process: bytes in on its standard input, bytes out from
// its standard output, standard error discarded unless asked for. The program is started directly from an
// argument vector (never through a shell, never searched on PATH), inherits the environment and, unless given
// one, the working directory, and is killed and reaped when it outlives its time limit, so no child is ever
// left behind.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace kovix {

struct ProcessRequest {
  std::filesystem::path program;            // run as given: a path, not a name to look up
  std::vector<std::string> arguments;       // after argv[0], which is `program` itself
  std::string_view input;                   // written whole to the child's standard input, then closed
  std::filesystem::path working_directory;  // empty: this process's
  std::chrono::milliseconds time_limit{5000};
  // Standard output beyond this many bytes makes the run fail (a runaway child cannot take all
  // memory within its time limit).
  std::size_t output_limit = std::size_t{256} << 20;
  // Keeps the start of standard error (up to this many bytes) in ProcessOutput::error_output; 0
  // discards it.
  std::size_t error_limit = 0;
};

struct ProcessOutput {
  int exit_code = 0;         // the child exited normally with this code
  std::string output;        // everything it wrote to standard output
  std::string error_output;  // the start of its standard error, when the request asked for it
};

enum class ProcessFailure {
  kSpawn,     // the program could not be started
  kWrite,     // writing its input failed (it stopped reading)
  kRead,      // reading its output failed, or the output went over the limit
  kTimeout,   // it did not end within the time limit
  kSignaled,  // it ended by a signal
};

// Blocks the calling thread until the child has ended and been reaped. Safe to call from several
// threads at once; SIGPIPE is kept from the process while the input is written.
Result<ProcessOutput, ProcessFailure> run_process(const ProcessRequest& request);

}  // namespace kovix
