#pragma once
// The server writes its answers straight from the protocol records. This check reads every answer
// and notification of a transcript back into its record and writes the record both ways, through
// its JSON tree and straight from the record: the two texts and the received bytes must agree.

#include <string_view>

namespace kovix::testing {

// `sent`: the bytes sent to the server (framed requests tell which method each answer is for);
// `received`: the bytes it wrote. Only whole, well-formed messages are looked at.
void expect_records_written_alike(std::string_view sent, std::string_view received);

}  // namespace kovix::testing
