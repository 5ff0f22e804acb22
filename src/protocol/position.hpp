#pragma once
// The protocol's Position and Range, declared from their list (position.def).

#include <compare>
#include <cstdint>

namespace kovix::lsp {

// clang-format off
#define KOVIX_RECORD_PASS_TYPES
#include "protocol/record_pass.hpp"
#include "protocol/position.def"
#undef KOVIX_RECORD_PASS_TYPES
#include "protocol/record_pass.hpp"
// clang-format on

}  // namespace kovix::lsp
