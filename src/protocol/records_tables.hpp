#pragma once
// The member table of every record, read from the record lists; the files that define the
// records' conversions need them all, since a record may mix in one defined elsewhere.

#include "protocol/decode_table.hpp"
#include "protocol/records.hpp"

namespace kovix::lsp::table {

// clang-format off
#define KOVIX_RECORD_PASS_TABLES
#include "protocol/record_pass.hpp"
#include "protocol/position.def"
#include "protocol/records.def"
#include "protocol/records_features.def"
#undef KOVIX_RECORD_PASS_TABLES
#include "protocol/record_pass.hpp"
// clang-format on

// Ranges and diagnostics are written by hand (records.cpp): a publication may carry hundreds of
// thousands of them.
template <>
void append_record(std::string& out, const Range& value);
template <>
void append_record(std::string& out, const Diagnostic& value);

}  // namespace kovix::lsp::table
