#include "server/run.hpp"

int main() { return kovix::server::run(); }
