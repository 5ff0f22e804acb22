#pragma once
// The files that `macro_rules!` calls in item position write. An expansion depends only on the
// texts of the definition's rules and of the call (and on what `$crate` stands for there), so each
// is made once, whoever asks: every revision, host and library fill shares one store. An expansion
// lives as long as a def map holds it; its file id is never given to another text.

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rust_engine/def/def_map.hpp"
#include "rust_engine/def/macro_expand.hpp"
#include "rust_engine/syntax/text_range.hpp"

namespace kovix::rust_engine {

class ParsedFile;

// The call of an expansion made for a macro call in an expression, which no item tree holds: its
// index is this flag with the offset of the call's arguments in its file.
inline constexpr std::uint32_t kExpressionCall = 0x8000'0000u;

// One expansion: its text parsed as a file of items, and where its tokens came from.
struct ExpansionFile {
  FileId id = 0;
  std::shared_ptr<const ParsedFile> parsed;
  ItemRef call;        // the call's item (its file may itself be an expansion)
  ItemRef definition;  // the `macro_rules!` item
  // Bytes of the text written before the expansion proper (the header of the impl or trait a call
  // among its items is expanded in); origins count from the start of the expansion proper.
  std::uint32_t prefix = 0;
  // Sources are offsets into the call's arguments or into the definition's rules, from their
  // first byte: items keep their index while their file's structure holds, not their offsets.
  std::vector<ExpansionOrigin> origins;

  // The origin of the token covering byte `offset` of the text (the prefix counted); null for a
  // byte of the prefix or of a token whose origin is not kept.
  const ExpansionOrigin* origin_at(std::uint32_t offset) const;
};

// What `$crate` is written as in an expansion made in crate `here` of a macro of crate `owner`:
// `crate`, or the path `here` knows `owner` by.
std::string dollar_crate_for(const CrateGraph& graph, CrateId here, CrateId owner);

// What an expansion is made from.
struct ExpansionRequest {
  std::string_view rules;  // the definition's rules with their delimiters
  ItemRef definition;
  std::string_view args;  // the call's token tree with its delimiters
  ItemRef call;
  std::string_view dollar_crate;
  // For a call among the items of an impl or a trait: its header (`impl<T> S<T>`, `trait Tr<'a>:
  // Sized`), so that the items it writes are read as that impl's or trait's.
  std::string_view header;
  // What the expansion is read as: items (in a block of `header` when there is one), a function's
  // body (a call in an expression), or a type alias's type (a call in a type).
  enum class Wrap : std::uint8_t { kItems, kBody, kType } wrap = Wrap::kItems;
};

class ExpansionStore {
 public:
  // The one store of the process.
  static ExpansionStore& shared();

  // The expansion of a call, made now or earlier; null when no rule matches, the expansion is too
  // large, or the rules do not read.
  std::shared_ptr<const ExpansionFile> expand(const ExpansionRequest& request);
  // An expansion still held by some def map; null otherwise.
  std::shared_ptr<const ExpansionFile> find(FileId id);
  // The origins of every token of `file`'s expansion proper, which the file itself keeps for its
  // items' names alone: `file` made again from its definition's rules and its call's arguments
  // (as `request` gave them), kept for the latest files asked. Null when that does not give the
  // file's text.
  std::shared_ptr<const std::vector<ExpansionOrigin>> all_origins(const ExpansionFile& file,
                                                                  const ExpansionRequest& request);

 private:
  struct Rules {
    std::optional<MacroRules> rules;
    std::size_t bytes = 0;  // of the rules' text
  };
  std::shared_ptr<const Rules> rules_for(std::string_view text, std::uint64_t hash);
  void sweep();

  std::mutex mutex_;
  FileId next_ = kFirstExpansionFile;
  std::unordered_map<std::uint64_t, std::weak_ptr<const ExpansionFile>> by_key_;
  std::unordered_map<FileId, std::weak_ptr<const ExpansionFile>> by_id_;
  // Calls that match no rule, so that asking again costs a look-up (forgotten past a bound).
  std::unordered_map<std::uint64_t, bool> failed_;
  // Rules read lately, most recent first, up to a budget of their texts' bytes: a definition is
  // read again when its calls come back after it was let go.
  std::list<std::pair<std::uint64_t, std::shared_ptr<const Rules>>> rules_;
  std::unordered_map<std::uint64_t, decltype(rules_)::iterator> rules_at_;
  std::size_t rules_bytes_ = 0;
  std::size_t since_sweep_ = 0;
  // The expansions of calls in expressions and types, which no def map holds: the latest are kept
  // for the questions after the one that made them.
  std::list<std::shared_ptr<const ExpansionFile>> recent_;
  std::size_t recent_bytes_ = 0;
  // The latest files' whole origins (all_origins), most recent first.
  std::list<std::pair<FileId, std::shared_ptr<const std::vector<ExpansionOrigin>>>> all_origins_;
};

}  // namespace kovix::rust_engine
