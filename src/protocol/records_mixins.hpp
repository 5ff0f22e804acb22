#pragma once
// Member tables of the records that other records mix in (write inline in their own objects);
// every file that defines a record mixing one of them in needs its table.

#include "protocol/decode_table.hpp"
#include "protocol/records.hpp"

namespace kovix::lsp::table {

template <>
struct Record<TextDocumentPositionParams> {
  static constexpr std::string_view kName = "TextDocumentPositionParams";
  static constexpr auto kFields =
      std::tuple{member("textDocument", &TextDocumentPositionParams::text_document),
                 member("position", &TextDocumentPositionParams::position)};
};

template <>
struct Record<WorkDoneProgressParams> {
  static constexpr std::string_view kName = "WorkDoneProgressParams";
  static constexpr auto kFields =
      std::tuple{member("workDoneToken", &WorkDoneProgressParams::work_done_token)};
};

template <>
struct Record<PartialResultParams> {
  static constexpr std::string_view kName = "PartialResultParams";
  static constexpr auto kFields =
      std::tuple{member("partialResultToken", &PartialResultParams::partial_result_token)};
};

template <>
struct Record<TextEdit> {
  static constexpr std::string_view kName = "TextEdit";
  static constexpr auto kFields =
      std::tuple{member("range", &TextEdit::range), member("newText", &TextEdit::new_text)};
};

}  // namespace kovix::lsp::table
