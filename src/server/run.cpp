#include "server/run.hpp"

namespace kovix::server {

int run() { return 0; }

}  // namespace kovix::server
