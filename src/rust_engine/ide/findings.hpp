#pragma once
// The semantic findings of a file: what the compiler reports as errors and the engine can tell for
// certain. Each family has a file of its own (names, members, calls, types); they share one reading
// of the file, its inference and the certainty of what was read (certainty.hpp).
//
// A finding is made only where the compiler would report the same error: a name, method or field
// is missing only when every place that could provide it was read, and types disagree only where
// both are fully known and no coercion could make them agree. Anything short of that is silent.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rust_engine/ide/answers.hpp"
#include "rust_engine/ide/certainty.hpp"
#include "rust_engine/sema/infer.hpp"
#include "rust_engine/sema/semantics.hpp"

namespace kovix::rust_engine::findings {

// The compiler's codes of the findings.
inline constexpr std::string_view kUnresolvedName = "E0425";
inline constexpr std::string_view kFailedToResolve = "E0433";
inline constexpr std::string_view kUnresolvedImport = "E0432";
// The compiler gives an unknown macro no code.
inline constexpr std::string_view kUnresolvedMacro = "unresolved-macro-call";
inline constexpr std::string_view kNoMethod = "E0599";
inline constexpr std::string_view kNoField = "E0609";
inline constexpr std::string_view kNoSuchField = "E0560";
inline constexpr std::string_view kMissingFields = "E0063";
inline constexpr std::string_view kPrivateField = "E0451";
inline constexpr std::string_view kPrivateFieldRead = "E0616";
inline constexpr std::string_view kArgumentCount = "E0061";
inline constexpr std::string_view kNotAFunction = "E0618";
inline constexpr std::string_view kMismatchedTypes = "E0308";
inline constexpr std::string_view kClosureArguments = "E0631";

// What the families share while they read one file.
class FileChecks {
 public:
  FileChecks(const Db& db, FileView view);

  const Db& db() const { return db_; }
  const FileView& view() const { return view_; }
  std::string_view text() const { return view_.text; }
  const Semantics& semantics() const { return semantics_; }
  // Inference at a place: method lookups see the traits in scope there.
  sema::Infer infer_at(TSNode at) const;
  const sema::Infer& infer() const { return infer_; }
  Certainty& certainty() { return certainty_; }

  // `library_lacks`: the finding says a type of the standard library lacks a member, which only
  // the library's sources of the compiler's own release can tell.
  void report(std::string_view code, std::string message, TextRange range, bool library_lacks = false);
  std::vector<Diagnostic> take() { return std::move(out_); }

 private:
  const Db& db_;
  FileView view_;
  Semantics semantics_;
  std::shared_ptr<sema::BodyCache> bodies_;
  sema::Infer infer_;
  // Inference placed where the traits in scope change (an impl, a module, a block with `use` lines).
  mutable std::map<std::uint32_t, sema::Infer> places_;
  Certainty certainty_;
  std::vector<Diagnostic> out_;
};

// Each family looks at one node; the walk visits every node the compiler checks.
void check_names(FileChecks& checks, TSNode node);
void check_imports(FileChecks& checks, TSNode use);
void check_members(FileChecks& checks, TSNode node);
void check_calls(FileChecks& checks, TSNode node);
void check_types(FileChecks& checks, TSNode node);
void check_closures(FileChecks& checks, TSNode node);

// Whether the compiler sees no more of a receiver's methods named `name` at `at` than `infer`.
// `library` is set when one of the places looked in is the standard library's.
bool methods_read(FileChecks& checks, const sema::Infer& infer, const Ty& recv, std::string_view name,
                  TSNode at, bool& library);

// `Type::name` where the type (`owner`, written as `qualifier`) has no item of that name.
void check_associated(FileChecks& checks, TSNode path, TSNode qualifier, const Symbol& owner, TSNode name);

// A type as the compiler's messages write it: an integer literal's undecided type is `{integer}`,
// a float's `{float}`; empty when not fully known.
std::string compiler_text(const Ty& ty);

// The largest file that gets semantic findings; a larger one gets none.
inline constexpr std::size_t kFindingsMaxBytes = 256 * 1024;

// The semantic findings of a workspace file, in text order.
std::vector<Diagnostic> semantic_findings(const Db& db, FileId file);

}  // namespace kovix::rust_engine::findings
