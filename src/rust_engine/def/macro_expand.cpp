// The expander works on flat token lists (macro_tokens.hpp): a group is the range between a
// delimiter and its partner, so skipping a group is one jump and no fragment parser recurses.
// Matching is rustc's in spirit: rules in order, the first that matches the whole call wins;
// repetitions are greedy and give back iterations when what follows them fails. Fragments are not
// parsed as Rust: their extent is found by scanning top-level tokens for what may end them.

#include "rust_engine/def/macro_expand.hpp"

#include <algorithm>
#include <array>

#include "rust_engine/def/macro_print.hpp"
#include "rust_engine/def/macro_tokens.hpp"

namespace kovix::rust_engine {

namespace {

// The fragment specifiers a matcher can name. `expr_2021` has no value of its own and reads as
// kExpr. kPat and kPatParam differ only in whether a top-level `|` after the first token ends the
// fragment.
enum class Frag : std::uint8_t {
  kIdent,
  kLifetime,
  kLiteral,
  kTt,
  kBlock,
  kExpr,
  kTy,
  kPath,
  kPat,
  kPatParam,
  kStmt,
  kItem,
  kVis,
  kMeta,
};

// A linear search of a fixed table. An unknown specifier gives nullopt, which makes parse_matcher
// fail, so the rule holding it becomes invalid and never matches.
std::optional<Frag> fragment_kind(std::string_view name) {
  struct Entry {
    std::string_view name;
    Frag frag;
  };
  static constexpr std::array<Entry, 15> kKinds = {{
      {"ident", Frag::kIdent},
      {"lifetime", Frag::kLifetime},
      {"literal", Frag::kLiteral},
      {"tt", Frag::kTt},
      {"block", Frag::kBlock},
      {"expr", Frag::kExpr},
      {"expr_2021", Frag::kExpr},
      {"ty", Frag::kTy},
      {"path", Frag::kPath},
      {"pat", Frag::kPat},
      {"pat_param", Frag::kPatParam},
      {"stmt", Frag::kStmt},
      {"item", Frag::kItem},
      {"vis", Frag::kVis},
      {"meta", Frag::kMeta},
  }};
  for (const Entry& entry : kKinds) {
    if (entry.name == name) return entry.frag;
  }
  return std::nullopt;
}

// Only kind and text are compared, never offsets, so a definition token matches a call token at
// any position. Delimiters compare by their text too.
bool same_token(const MacroToken& a, const MacroToken& b) { return a.kind == b.kind && a.text == b.text; }

// One node of a parsed matcher. `token` and `separator` point into the Rules' token stream, so a
// MatchOp is only usable while those Rules live.
struct MatchOp {
  enum class Kind : std::uint8_t { kToken, kFragment, kGroup, kRepeat };
  Kind kind = Kind::kToken;
  Frag frag = Frag::kTt;
  char op = '*';                          // kRepeat: `*`, `+` or `?`
  const MacroToken* token = nullptr;      // kToken; kGroup: its opening delimiter
  const MacroToken* separator = nullptr;  // kRepeat
  std::string_view name;                  // kFragment
  std::vector<MatchOp> children;          // kGroup, kRepeat
  // Filled by collect_vars once the children are parsed. repeat() makes one sequence binding per
  // name here, even for a name an iteration did not bind.
  std::vector<std::string_view> vars;     // kRepeat: every fragment bound inside, at any depth
};

// One node of a parsed transcriber. kUnsupported stands for a `${...}` expression; reaching it
// makes the whole transcription fail.
struct TransOp {
  enum class Kind : std::uint8_t { kToken, kVar, kGroup, kRepeat, kCrate, kUnsupported };
  Kind kind = Kind::kToken;
  char op = '*';
  const MacroToken* token = nullptr;  // kToken; kGroup: the opening delimiter; kVar, kCrate: the `$`
  const MacroToken* close = nullptr;  // kGroup; kVar, kCrate: the name
  const MacroToken* separator = nullptr;
  std::string_view name;
  std::vector<TransOp> children;
  std::vector<std::string_view> vars;  // kRepeat: every variable named inside, at any depth
};

// Invalid rules stay in the list so that a rule's index still counts every rule written, as
// MacroExpansion::rule reports it.
struct Rule {
  bool valid = false;  // a rule whose matcher or transcriber does not read never matches
  std::vector<MatchOp> matcher;
  std::vector<TransOp> transcriber;
};

using Tokens = std::vector<MacroToken>;

// Linear, keeping the order in which names are first seen; the lists are as long as a rule has
// variables.
void add_unique(std::vector<std::string_view>& names, std::string_view name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// The variables a repetition or group holds at any depth (`variable` is the kind of a child that is
// one): what drives a repetition's count.
template <typename Op>
void collect_vars(Op& op, typename Op::Kind variable) {
  // Looks one level down only: the direct children plus the lists those children already hold.
  // Children are parsed first, so names at every depth arrive. For `$( ($a:ident) $($b:tt),* )*`
  // the outer list is {a, b}.
  for (const Op& child : op.children) {
    if (child.kind == variable) add_unique(op.vars, child.name);
    for (std::string_view name : child.vars) add_unique(op.vars, name);
  }
}

// After a repetition's group: an operator, or a separator and an operator.
bool read_repeat_op(const Tokens& t, std::uint32_t& i, std::uint32_t end, const MacroToken*& separator,
                    char& op) {
  // The operator is tested first, so `$(..)+` reads `+` as the operator, never as a separator. A
  // separator is any single non-delimiter token followed by an operator: in `$(..),*` the
  // separator is `,` and the operator `*`.
  auto is_op = [&](std::uint32_t k) { return k < end && (t[k].is("*") || t[k].is("+") || t[k].is("?")); };
  if (is_op(i)) {
    op = t[i].text[0];
    ++i;
    return true;
  }
  if (i < end && t[i].kind != TokenKind::kOpen && t[i].kind != TokenKind::kClose && is_op(i + 1)) {
    separator = &t[i];
    op = t[i + 1].text[0];
    i += 2;
    return true;
  }
  return false;
}

// Parses the tokens [i, end) of one matcher. `$name:frag` becomes a fragment and `$( ... )op` a
// repetition. A `$crate`, or a `$` followed by anything else, matches literally. Any malformed
// fragment or repetition makes the whole matcher nullopt.
std::optional<std::vector<MatchOp>> parse_matcher(const Tokens& t, std::uint32_t i, std::uint32_t end) {
  std::vector<MatchOp> ops;
  while (i < end) {
    const MacroToken& token = t[i];
    MatchOp op;
    if (token.is("$") && i + 1 < end) {
      const MacroToken& next = t[i + 1];
      if (next.kind == TokenKind::kIdent && next.text != "crate") {
        // `$name` must be followed by `:` and a specifier name, all within this group; `$x` alone
        // is rejected here, unlike in a transcriber.
        if (i + 3 >= end || !t[i + 2].is(":") || t[i + 3].kind != TokenKind::kIdent) return std::nullopt;
        auto frag = fragment_kind(t[i + 3].text);
        if (!frag) return std::nullopt;
        op.kind = MatchOp::Kind::kFragment;
        op.name = next.text;
        op.frag = *frag;
        ops.push_back(std::move(op));
        i += 4;
        continue;
      }
      if (next.is("(")) {
        // The repetition's body is everything between `$(` and its partner; the operator is read
        // just after that partner.
        auto body = parse_matcher(t, i + 2, next.partner);
        if (!body) return std::nullopt;
        std::uint32_t k = next.partner + 1;
        op.kind = MatchOp::Kind::kRepeat;
        if (!read_repeat_op(t, k, end, op.separator, op.op)) return std::nullopt;
        op.children = std::move(*body);
        collect_vars(op, MatchOp::Kind::kFragment);
        ops.push_back(std::move(op));
        i = k;
        continue;
      }
    }
    // A delimited group matches only a group with the same opening delimiter, and its contents
    // must be matched in full.
    if (token.kind == TokenKind::kOpen) {
      auto body = parse_matcher(t, i + 1, token.partner);
      if (!body) return std::nullopt;
      op.kind = MatchOp::Kind::kGroup;
      op.token = &token;
      op.children = std::move(*body);
      collect_vars(op, MatchOp::Kind::kFragment);
      ops.push_back(std::move(op));
      i = token.partner + 1;
      continue;
    }
    op.token = &token;
    ops.push_back(std::move(op));
    ++i;
  }
  return ops;
}

// Parses the tokens [i, end) of one transcriber. Whether a `$name` is bound is decided only at
// transcription time. A `$` that starts none of the recognised forms stays a plain token.
std::optional<std::vector<TransOp>> parse_transcriber(const Tokens& t, std::uint32_t i, std::uint32_t end) {
  std::vector<TransOp> ops;
  while (i < end) {
    const MacroToken& token = t[i];
    TransOp op;
    op.token = &token;
    if (token.is("$") && i + 1 < end) {
      const MacroToken& next = t[i + 1];
      if (next.kind == TokenKind::kIdent) {
        // `$crate` becomes kCrate so the transcriber can write the caller's crate path in its
        // place.
        op.kind = next.text == "crate" ? TransOp::Kind::kCrate : TransOp::Kind::kVar;
        op.close = &next;
        op.name = next.text;
        ops.push_back(std::move(op));
        i += 2;
        continue;
      }
      if (next.is("(")) {
        auto body = parse_transcriber(t, i + 2, next.partner);
        if (!body) return std::nullopt;
        std::uint32_t k = next.partner + 1;
        op.kind = TransOp::Kind::kRepeat;
        if (!read_repeat_op(t, k, end, op.separator, op.op)) return std::nullopt;
        op.children = std::move(*body);
        collect_vars(op, TransOp::Kind::kVar);
        ops.push_back(std::move(op));
        i = k;
        continue;
      }
      // The braces are jumped over unparsed; the op only records that the rule cannot be
      // transcribed.
      if (next.is("{")) {  // a metavariable expression: `${count(x)}`, `${ignore(x)}`
        op.kind = TransOp::Kind::kUnsupported;
        ops.push_back(std::move(op));
        i = next.partner + 1;
        continue;
      }
      // `$$` writes a single `$`: the op's token is the second `$`, and both are consumed.
      if (next.is("$")) {
        op.token = &next;
        ops.push_back(std::move(op));
        i += 2;
        continue;
      }
    }
    if (token.kind == TokenKind::kOpen) {
      auto body = parse_transcriber(t, i + 1, token.partner);
      if (!body) return std::nullopt;
      op.kind = TransOp::Kind::kGroup;
      op.close = &t[token.partner];
      op.children = std::move(*body);
      collect_vars(op, TransOp::Kind::kVar);
      ops.push_back(std::move(op));
      i = token.partner + 1;
      continue;
    }
    ops.push_back(std::move(op));
    ++i;
  }
  return ops;
}

// What a fragment captured: a range of the call's tokens, or one capture per iteration of the
// repetitions around it.
struct Binding {
  // [begin, end) are indices into the call's token list. With `seq`, `items` holds one binding per
  // iteration, itself a sequence when repetitions nest.
  std::uint32_t begin = 0, end = 0;
  Frag frag = Frag::kTt;
  bool seq = false;
  std::vector<Binding> items;
};

// Bindings is a flat list searched by name; lookup takes the first entry with the name.
struct Bound {
  std::string_view name;
  Binding binding;
};
using Bindings = std::vector<Bound>;

// A backtracking matcher over one call's tokens. The step counter belongs to the caller and is
// shared with every rule tried and with the transcription, so one budget bounds a whole expansion.
// Once exhausted the flag stays set, every further match fails, and expand gives up instead of
// trying the next rule.
class Matcher {
 public:
  Matcher(const Tokens& in, std::size_t& steps, std::size_t max_steps)
      : in_(in), steps_(steps), max_steps_(max_steps) {}

  bool exhausted() const { return exhausted_; }

  // Matches `ops[k...]` from `pos`; with `need_end`, the ops must take every token up to `end`.
  // `follow`: the token the matcher expects after these ops, which ends a fragment left last.
  std::optional<std::uint32_t> match(const std::vector<MatchOp>& ops, std::size_t k, std::uint32_t pos,
                                     std::uint32_t end, bool need_end, Bindings& out,
                                     const MacroToken* follow) {
    // Each group and each repetition in a row recurses once; past this, the matcher gives up as it
    // does when it runs out of steps, so that no definition overflows the stack.
    if (depth_ >= kMaxMatchDepth) exhausted_ = true;
    // The depth count goes up before match_ops and down after it, so it tracks only the groups and
    // repetitions currently being matched.
    if (exhausted_) return std::nullopt;
    ++depth_;
    auto matched = match_ops(ops, k, pos, end, need_end, out, follow);
    --depth_;
    return matched;
  }

 private:
  static constexpr std::uint32_t kMaxMatchDepth = 1024;
  const Tokens& in_;
  std::size_t& steps_;
  std::size_t max_steps_;
  bool exhausted_ = false;
  std::uint32_t depth_ = 0;

  // Walks the ops in order. A repetition takes over the rest of the sequence, because only
  // repeat() knows how many iterations leave a match for what follows; so the loop returns at the
  // first one.
  std::optional<std::uint32_t> match_ops(const std::vector<MatchOp>& ops, std::size_t k, std::uint32_t pos,
                                         std::uint32_t end, bool need_end, Bindings& out,
                                         const MacroToken* follow) {
    for (; k < ops.size(); ++k) {
      if (!step()) return std::nullopt;
      const MatchOp& op = ops[k];
      switch (op.kind) {
        case MatchOp::Kind::kToken:
          if (pos >= end || !same_token(in_[pos], *op.token)) return std::nullopt;
          ++pos;
          break;
        case MatchOp::Kind::kGroup: {
          // The call's group is matched up to its partner with need_end set and no follow token,
          // since the closing delimiter already bounds the contents.
          if (pos >= end || in_[pos].kind != TokenKind::kOpen || in_[pos].text != op.token->text) {
            return std::nullopt;
          }
          const std::uint32_t close = in_[pos].partner;
          if (!match(op.children, 0, pos + 1, close, true, out, nullptr)) return std::nullopt;
          pos = close + 1;
          break;
        }
        case MatchOp::Kind::kFragment: {
          // The token expected next lets a fragment scanner stop on it. For `$e:expr => ...`, an
          // expression ends at `=>`.
          const MacroToken* next = next_token(ops, k, follow);
          auto fragment_end = fragment(op.frag, pos, end, next);
          if (!fragment_end) return std::nullopt;
          // Records the fragment's token range; the tokens are copied only when the transcriber
          // uses the name.
          out.push_back({op.name, Binding{pos, *fragment_end, op.frag, false, {}}});
          pos = *fragment_end;
          break;
        }
        case MatchOp::Kind::kRepeat:
          return repeat(ops, k, pos, end, need_end, out, follow);
      }
    }
    // Only enforced when the caller needs the whole range; repetition bodies match with need_end
    // false and report where they stopped.
    if (need_end && pos != end) return std::nullopt;
    return pos;
  }

  // Every op, and every token a fragment scanner looks at, costs one step from the shared budget.
  bool step() {
    if (++steps_ > max_steps_) exhausted_ = true;
    return !exhausted_;
  }

  // Only a plain token can serve as a stop. A fragment, group or repetition next gives null, and
  // at the end of the sequence the caller's follow token applies.
  static const MacroToken* next_token(const std::vector<MatchOp>& ops, std::size_t k,
                                      const MacroToken* follow) {
    if (k + 1 < ops.size()) {
      return ops[k + 1].kind == MatchOp::Kind::kToken ? ops[k + 1].token : nullptr;
    }
    return follow;
  }

  // Greedy with give-back. It first takes as many iterations as match, then matches the remaining
  // ops after n, n-1, ... iterations down to the minimum. With `$($a:tt)* b` on `x y b`, it takes
  // three iterations (the tt also takes b); the rest fails at the end, then succeeds after two, so
  // a = [x, y].
  std::optional<std::uint32_t> repeat(const std::vector<MatchOp>& ops, std::size_t k, std::uint32_t pos,
                                      std::uint32_t end, bool need_end, Bindings& out,
                                      const MacroToken* follow) {
    const MatchOp& op = ops[k];
    struct Iteration {
      std::uint32_t end;
      Bindings bindings;
    };
    std::vector<Iteration> iterations;
    // Inside the body the separator is the stop token if there is one; otherwise whatever follows
    // the repetition.
    const MacroToken* body_follow = op.separator ? op.separator : next_token(ops, k, follow);
    std::uint32_t at = pos;
    // `?` stops after one iteration; `*` and `+` continue until an iteration fails.
    while (!(op.op == '?' && iterations.size() == 1)) {
      std::uint32_t p = at;
      // A separator is needed only between iterations and is consumed just before the next body; a
      // trailing separator is left for the ops that follow.
      if (!iterations.empty() && op.separator) {
        if (p >= end || !same_token(in_[p], *op.separator)) break;
        ++p;
      }
      Bindings bindings;
      auto body_end = match(op.children, 0, p, end, false, bindings, body_follow);
      // Exhaustion inside the body ends the whole match; it must not be mistaken for a failed
      // iteration, which would only end the loop.
      if (exhausted_) return std::nullopt;
      // An iteration that consumes no token ends the loop; otherwise a body that matches empty
      // input would repeat forever.
      if (!body_end || *body_end == at) break;  // an iteration that takes nothing would never end
      iterations.push_back({*body_end, std::move(bindings)});
      at = *body_end;
    }
    const std::size_t least = op.op == '+' ? 1 : 0;
    // Counts down from iterations.size() to least, inclusive: with two iterations and `*`, it
    // tries 2, 1 and 0.
    for (std::size_t n = iterations.size() + 1; n-- > least;) {
      Bindings rest;
      // With n iterations kept, the rest starts where the n-th iteration ended, or at the
      // repetition's own start when n is 0.
      auto rest_end = match(ops, k + 1, n == 0 ? pos : iterations[n - 1].end, end, need_end, rest, follow);
      if (exhausted_) return std::nullopt;
      if (!rest_end) continue;
      // Only the attempt that succeeds gets here, so moving the iteration bindings out is fine.
      // Iterations beyond n are dropped along with what they bound.
      for (std::string_view name : op.vars) {
        Binding seq;
        seq.seq = true;
        for (std::size_t i = 0; i < n; ++i) {
          for (Bound& bound : iterations[i].bindings) {
            if (bound.name == name) {
              seq.items.push_back(std::move(bound.binding));
              break;
            }
          }
        }
        out.push_back({name, std::move(seq)});
      }
      // The bindings of the ops after the repetition go after the sequences, in the same flat
      // list.
      for (Bound& bound : rest) out.push_back(std::move(bound));
      return rest_end;
    }
    return std::nullopt;
  }

  // Top-level scanning helpers: a group counts as one token.
  std::uint32_t skip(std::uint32_t i) const {
    // A group counts as one token: scanners jump from an opening delimiter to just past its
    // partner.
    return in_[i].kind == TokenKind::kOpen ? in_[i].partner + 1 : i + 1;
  }
  // Only a non-delimiter token can end a fragment early; a group that follows in the matcher never
  // serves as a stop.
  bool stops_at(const MacroToken& token, const MacroToken* next) const {
    return next && next->kind != TokenKind::kOpen && next->kind != TokenKind::kClose &&
           same_token(token, *next);
  }

  // Returns the index just past the fragment, or nullopt when no fragment of this kind starts at
  // `pos`.
  std::optional<std::uint32_t> fragment(Frag frag, std::uint32_t pos, std::uint32_t end,
                                        const MacroToken* next) {
    const bool any = pos < end;
    switch (frag) {
      case Frag::kIdent:
        // `_` lexes as an identifier but is not an `ident` fragment.
        if (any && in_[pos].kind == TokenKind::kIdent && in_[pos].text != "_") return pos + 1;
        return std::nullopt;
      case Frag::kLifetime:
        if (any && in_[pos].kind == TokenKind::kLifetime) return pos + 1;
        return std::nullopt;
      // A leading `-` is allowed before a literal token; `true` and `false` count only without it
      // (`i == pos`).
      case Frag::kLiteral: {
        std::uint32_t i = pos;
        if (i < end && in_[i].is("-")) ++i;
        if (i < end && in_[i].kind == TokenKind::kLiteral) return i + 1;
        if (i == pos && any && (in_[i].is_ident("true") || in_[i].is_ident("false"))) return i + 1;
        return std::nullopt;
      }
      // A tt is one token or one whole group; a closing delimiter cannot start one.
      case Frag::kTt:
        if (!any || in_[pos].kind == TokenKind::kClose) return std::nullopt;
        return skip(pos);
      case Frag::kBlock:
        if (any && in_[pos].is("{")) return in_[pos].partner + 1;
        return std::nullopt;
      case Frag::kVis:
        // Never fails: with no visibility it returns `pos`, an empty fragment.
        return vis(pos, end);
      case Frag::kMeta:
        return meta(pos, end, next);
      case Frag::kExpr:
        return expr(pos, end, next);
      case Frag::kTy:
        return ty(pos, end);
      case Frag::kPath:
        return path(pos, end, 0);
      case Frag::kPat:
      case Frag::kPatParam:
        return pat(pos, end, next, frag == Frag::kPatParam);
      case Frag::kStmt:
        return stmt(pos, end, next);
      case Frag::kItem:
        return item(pos, end);
    }
    return std::nullopt;
  }

  // Accepts `pub`, `pub(crate|self|super|in ..)` and `crate` alone. In `pub (u8)` the group is no
  // restriction and is left for what follows. `crate::` starts a path, not a visibility.
  std::uint32_t vis(std::uint32_t pos, std::uint32_t end) const {
    if (pos >= end) return pos;
    if (in_[pos].is_ident("pub")) {
      if (pos + 2 < end && in_[pos + 1].is("(")) {
        const MacroToken& first = in_[pos + 2];
        if (first.is_ident("crate") || first.is_ident("self") || first.is_ident("super") ||
            first.is_ident("in")) {
          return in_[pos + 1].partner + 1;
        }
      }
      return pos + 1;
    }
    if (in_[pos].is_ident("crate") && !(pos + 1 < end && in_[pos + 1].is("::"))) return pos + 1;
    return pos;
  }

  // An optional leading `::`, a `::`-separated path, then a delimited group, or `=` with an
  // expression, or nothing. `cfg(test)` ends after the group; `doc = "x"` ends where the
  // expression does.
  std::optional<std::uint32_t> meta(std::uint32_t pos, std::uint32_t end, const MacroToken* next) {
    std::uint32_t i = pos;
    if (i < end && in_[i].is("::")) ++i;
    if (i >= end || in_[i].kind != TokenKind::kIdent) return std::nullopt;
    ++i;
    while (i + 1 < end && in_[i].is("::") && in_[i + 1].kind == TokenKind::kIdent) i += 2;
    if (i < end && in_[i].kind == TokenKind::kOpen) return in_[i].partner + 1;
    if (i < end && in_[i].is("=")) return expr(i + 1, end, next);
    return i;
  }

  // Whether the token before `i` leaves an operand open, so that a `|` at `i` opens a closure.
  bool before_operand(std::uint32_t pos, std::uint32_t i) const {
    // At the fragment's start, a `|` opens a closure.
    if (i == pos) return true;
    const MacroToken& prev = in_[i - 1];
    // After punctuation an operand is still expected, so `=` then `|a| a` opens a closure. After
    // the `?` operator the expression is complete, so a following `|` is binary.
    if (prev.kind == TokenKind::kPunct) return !prev.is("?");
    return prev.is_ident("move") || prev.is_ident("return");
  }

  // Literals and non-keyword identifiers; operand() is also used to tell when one expression has
  // ended and the next begun.
  static bool operand(const MacroToken& token) {
    return token.kind == TokenKind::kLiteral ||
           (token.kind == TokenKind::kIdent && !is_strict_keyword(token.text));
  }
  // Keywords that start an expression and never continue one.
  static bool starts_expression(const MacroToken& token) {
    // Only keywords that start an expression go here, so one standing right after a finished
    // operand begins a new expression.
    static constexpr std::array<std::string_view, 12> kStarts = {
        "if",     "match", "loop",     "while", "for",  "unsafe",
        "return", "break", "continue", "let",   "move", "async",
    };
    return token.kind == TokenKind::kIdent &&
           std::find(kStarts.begin(), kStarts.end(), token.text) != kStarts.end();
  }

  // Scans top-level tokens until `,`, `;`, `=>` or the stop token (never the first token). It also
  // ends at an operand or an expression keyword right after an operand. A group counts as an
  // operand, so `f(x) g` ends after `f(x)`. `f (x)` still reads as a call, because the group is
  // handled before that check.
  std::optional<std::uint32_t> expr(std::uint32_t pos, std::uint32_t end, const MacroToken* next) {
    std::uint32_t i = pos;
    int angle = 0;  // inside a turbofish's `<...>`, where commas separate arguments
    bool after_operand = false;
    while (i < end) {
      if (!step()) return std::nullopt;
      const MacroToken& token = in_[i];
      if (token.kind == TokenKind::kOpen) {
        i = token.partner + 1;
        after_operand = angle == 0;
        continue;
      }
      if (angle == 0) {
        if (token.is(",") || token.is(";") || token.is("=>")) break;
        if (i > pos && stops_at(token, next)) break;
        // Two operands side by side are two expressions: `$($n:expr)*` reads `0 1 2` as three.
        if (after_operand && (operand(token) || starts_expression(token))) break;
        if (token.is("|") && before_operand(pos, i)) {
          std::uint32_t j = i + 1;
          while (j < end && !in_[j].is("|")) j = skip(j);
          // Closure parameters are jumped as far as the closing `|`; the body then scans as part
          // of the same expression.
          i = j + 1;
          after_operand = false;
          continue;
        }
        // In a turbofish `::<..>`, commas separate type arguments, so the stop checks are
        // suspended until the angles close.
        if (token.is("::") && i + 1 < end && in_[i + 1].is("<")) {
          angle = 1;
          i += 2;
          after_operand = false;
          continue;
        }
        after_operand = operand(token);
      } else {
        if (token.is("<")) ++angle;
        if (token.is("<<")) angle += 2;
        if (token.is(">")) --angle;
        // `>>` closes two levels at once, clamped at zero; when the count is back at zero, normal
        // scanning resumes.
        if (token.is(">>")) angle = std::max(0, angle - 2);
      }
      ++i;
    }
    // A closure whose closing `|` is missing leaves `i` one past the end; it is clamped back.
    if (i > end) i = end;
    // An expression must take at least one token.
    if (i == pos) return std::nullopt;
    return i;
  }

  // Types are parsed by their grammar, in small: a type ends where its grammar does, so that
  // `$($t:ty)*` reads `usize u8` as two types. Generic arguments are skipped as a balanced `<...>`.
  std::optional<std::uint32_t> ty(std::uint32_t pos, std::uint32_t end, std::uint32_t depth = 0) {
    // Caps recursion through nested types with the shared nesting bound; deeper types fail the
    // fragment.
    if (depth > kMaxMacroNesting) return std::nullopt;
    std::uint32_t i = pos;
    // Prefixes like `&'a mut` and `*const` are consumed in a loop; the type proper follows them.
    while (i < end) {  // reference and pointer prefixes, taken in a loop rather than by recursion
      if (!step()) return std::nullopt;
      if (in_[i].is("&") || in_[i].is("&&")) {
        ++i;
        if (i < end && in_[i].kind == TokenKind::kLifetime) ++i;
        if (i < end && in_[i].is_ident("mut")) ++i;
      } else if (in_[i].is("*")) {
        ++i;
        if (i < end && (in_[i].is_ident("const") || in_[i].is_ident("mut"))) ++i;
      } else {
        break;
      }
    }
    // Prefixes with nothing after them are no type.
    if (i >= end) return std::nullopt;
    const MacroToken& token = in_[i];
    // Tuples, parenthesised types, arrays and slices are each one group.
    if (token.is("(") || token.is("[")) return token.partner + 1;
    if (token.is("!") || token.is_ident("_")) return i + 1;
    if (token.is_ident("impl") || token.is_ident("dyn")) return bounds(i + 1, end, depth);
    // A higher-ranked `for<'a>` prefix is jumped, and the type after it is parsed one level
    // deeper.
    if (token.is_ident("for") && i + 1 < end && in_[i + 1].is("<")) {
      auto after = angles(i + 1, end);
      if (!after) return std::nullopt;
      return ty(*after, end, depth + 1);
    }
    // Function pointers: optional `unsafe`, `extern` with an optional ABI literal, `fn(..)`, then
    // an optional return type.
    if (token.is_ident("unsafe") || token.is_ident("extern") || token.is_ident("fn")) {
      if (token.is_ident("unsafe")) ++i;
      if (i < end && in_[i].is_ident("extern")) {
        ++i;
        if (i < end && in_[i].kind == TokenKind::kLiteral) ++i;
      }
      if (i + 1 >= end || !in_[i].is_ident("fn") || !in_[i + 1].is("(")) return std::nullopt;
      i = in_[i + 1].partner + 1;
      if (i < end && in_[i].is("->")) return ty(i + 1, end, depth + 1);
      return i;
    }
    // A qualified path must continue with `::` after the closing `>`; what follows is read as a
    // path.
    if (token.is("<")) {  // a qualified path: `<T as Trait>::Name`
      auto after = angles(i, end);
      if (!after || *after >= end || !in_[*after].is("::")) return std::nullopt;
      return path(*after + 1, end, depth);
    }
    auto path_end = path(i, end, depth);
    if (!path_end) return std::nullopt;
    // A macro in type position: `name!(...)`.
    if (*path_end + 1 < end && in_[*path_end].is("!") && in_[*path_end + 1].kind == TokenKind::kOpen) {
      // The type ends just past the macro's argument group.
      return in_[*path_end + 1].partner + 1;
    }
    // A bare trait object with more bounds: `Trait + Send`.
    if (*path_end < end && in_[*path_end].is("+")) return bounds(*path_end + 1, end, depth);
    return path_end;
  }

  // From a `<` to just past its matching `>`.
  std::optional<std::uint32_t> angles(std::uint32_t i, std::uint32_t end) {
    // Counts angle depth from the `<` at `i`. `>=` and `>>=` count as closers, and `>>` closes
    // two. A `;` or `{` at top level fails the search; groups are jumped first, so the `;` of `[T;
    // N]` is never seen. On `<u8>` it returns the index past `>`.
    int depth = 0;
    while (i < end) {
      if (!step()) return std::nullopt;
      const MacroToken& token = in_[i];
      if (token.kind == TokenKind::kOpen) {
        i = token.partner + 1;
        continue;
      }
      if (token.is("<")) depth += 1;
      if (token.is("<<")) depth += 2;
      if (token.is(">") || token.is(">=")) depth -= 1;
      if (token.is(">>") || token.is(">>=")) depth -= 2;
      if (token.is(";") || token.is("{")) return std::nullopt;
      ++i;
      if (depth <= 0) return i;
    }
    return std::nullopt;
  }

  // `::`? segment (`::` segment)*, a segment being a name with generic arguments, `::<...>`, or
  // `Fn(A) -> B` sugar.
  std::optional<std::uint32_t> path(std::uint32_t i, std::uint32_t end, std::uint32_t depth) {
    // Each segment is an identifier, optionally followed by `<..>`, a turbofish `::<..>`, or
    // `(..)` with an optional `-> type`. The path continues only on `::` followed by an
    // identifier, so in `a::*` it ends before the `::`.
    if (i < end && in_[i].is("::")) ++i;
    while (true) {
      if (!step()) return std::nullopt;
      if (i >= end || in_[i].kind != TokenKind::kIdent) return std::nullopt;
      ++i;
      if (i < end && in_[i].is("<")) {
        auto after = angles(i, end);
        if (!after) return std::nullopt;
        i = *after;
      } else if (i + 1 < end && in_[i].is("::") && in_[i + 1].is("<")) {
        auto after = angles(i + 1, end);
        if (!after) return std::nullopt;
        i = *after;
      } else if (i < end && in_[i].is("(")) {
        i = in_[i].partner + 1;
        if (i < end && in_[i].is("->")) {
          auto ret = ty(i + 1, end, depth + 1);
          if (!ret) return std::nullopt;
          i = *ret;
        }
      }
      if (i + 1 < end && in_[i].is("::") && in_[i + 1].kind == TokenKind::kIdent) {
        ++i;
        continue;
      }
      return i;
    }
  }

  // Trait bounds: `'a + ?Sized + for<'b> Fn(&'b u8) + (Trait)`.
  std::optional<std::uint32_t> bounds(std::uint32_t i, std::uint32_t end, std::uint32_t depth) {
    // One or more bounds joined by `+`: lifetimes, parenthesised bounds, and paths with an
    // optional `?` and `for<..>` in front.
    while (true) {
      if (!step()) return std::nullopt;
      if (i >= end) return std::nullopt;
      if (in_[i].kind == TokenKind::kLifetime) {
        ++i;
      } else if (in_[i].is("(")) {
        i = in_[i].partner + 1;
      } else {
        if (in_[i].is("?")) ++i;
        if (i < end && in_[i].is_ident("for") && i + 1 < end && in_[i + 1].is("<")) {
          auto after = angles(i + 1, end);
          if (!after) return std::nullopt;
          i = *after;
        }
        auto path_end = path(i, end, depth + 1);
        if (!path_end) return std::nullopt;
        i = *path_end;
      }
      if (i < end && in_[i].is("+")) {
        ++i;
        continue;
      }
      return i;
    }
  }

  // Scans top-level tokens until `=>`, `,`, `=`, `if` or `in`, or the stop token. A `pat` keeps a
  // top-level `|` even when the matcher expects `|` next. A `pat_param` ends at a `|` after its
  // first token, so with `$p:pat_param | $q:pat` on `A | B`, p is A.
  std::optional<std::uint32_t> pat(std::uint32_t pos, std::uint32_t end, const MacroToken* next, bool param) {
    std::uint32_t i = pos;
    while (i < end) {
      if (!step()) return std::nullopt;
      const MacroToken& token = in_[i];
      if (token.is("=>") || token.is(",") || token.is("=") || token.is_ident("if") || token.is_ident("in"))
        break;
      if (param && token.is("|") && i > pos) break;
      if (i > pos && stops_at(token, next) && !token.is("|")) break;
      i = skip(i);
    }
    if (i == pos) return std::nullopt;
    return i;
  }

  // Attributes (`#`) and the keywords that can begin an item or declaration.
  static bool starts_item(const MacroToken& token) {
    static constexpr std::array<std::string_view, 17> kStarts = {
        "fn",   "struct", "enum",  "union",  "trait", "impl", "mod",         "use",   "static",
        "type", "extern", "const", "unsafe", "async", "pub",  "macro_rules", "crate",
    };
    if (token.is("#")) return true;
    return token.kind == TokenKind::kIdent &&
           std::find(kStarts.begin(), kStarts.end(), token.text) != kStarts.end();
  }

  // A `let` runs up to its `;`, or to the stop token, without taking it. An item gives back its
  // trailing `;`, so that a repetition with a `;` separator can still match it; anything else is
  // an expression.
  std::optional<std::uint32_t> stmt(std::uint32_t pos, std::uint32_t end, const MacroToken* next) {
    if (pos >= end) return std::nullopt;
    if (in_[pos].is_ident("let")) {
      std::uint32_t i = pos;
      while (i < end && !in_[i].is(";") && !(i > pos && stops_at(in_[i], next))) i = skip(i);
      return i;
    }
    // `const` and `unsafe` also open blocks (`unsafe { .. }`), which are expressions.
    const bool block_expr = pos + 1 < end && in_[pos + 1].is("{");
    // `const {` and `unsafe {` open block expressions, so they go to expr() rather than item().
    if (starts_item(in_[pos]) && !block_expr) {
      auto item_end = item(pos, end);
      if (item_end && *item_end > pos && in_[*item_end - 1].is(";")) return *item_end - 1;
      return item_end;
    }
    return expr(pos, end, next);
  }

  // Skips attributes and visibility, then scans top-level tokens. A `;` ends the item and is
  // included. A `{` group ends it once a braced-item keyword was seen, or when it is a macro body
  // `name! {..}`; other groups are jumped. `struct S(u8);` ends after `;`, `fn f() { }` after the
  // braces, and `const X: u8 = { 1 };` after the `;`.
  std::optional<std::uint32_t> item(std::uint32_t pos, std::uint32_t end) {
    std::uint32_t i = pos;
    while (i < end && in_[i].is("#")) {
      ++i;
      if (i < end && in_[i].is("!")) ++i;
      if (i >= end || !in_[i].is("[")) return std::nullopt;
      i = in_[i].partner + 1;
    }
    i = vis(i, end);
    bool ends_with_braces = false;
    const std::uint32_t body = i;
    while (i < end) {
      if (!step()) return std::nullopt;
      const MacroToken& token = in_[i];
      if (token.is(";")) return i + 1;
      if (token.kind == TokenKind::kOpen) {
        // A macro call needs an identifier and `!` before the group, both after any attributes and
        // visibility.
        const bool macro_call = i >= body + 2 && in_[i - 1].is("!") && in_[i - 2].kind == TokenKind::kIdent;
        if (token.is("{") && (ends_with_braces || macro_call)) return token.partner + 1;
        i = token.partner + 1;
        continue;
      }
      static constexpr std::array<std::string_view, 9> kBraced = {
          "fn", "struct", "enum", "union", "impl", "trait", "mod", "macro_rules", "extern",
      };
      if (token.kind == TokenKind::kIdent &&
          std::find(kBraced.begin(), kBraced.end(), token.text) != kBraced.end()) {
        ends_with_braces = true;
      }
      ++i;
    }
    return std::nullopt;
  }
};

}  // namespace

// The rules with their own copy of the definition's text. `base` is added to token offsets to give
// source positions for definition tokens. The parsed ops point into `stream.tokens`, so they stay
// in one shared object with that stream.
struct MacroRules::Rules {
  std::string body;
  std::uint32_t base = 0;
  TokenStream stream;
  std::vector<Rule> rules;
};

namespace {

class Transcriber {
 public:
  Transcriber(const MacroRules::Rules& rules, const Tokens& call, std::uint32_t call_base,
              const Bindings& bindings, std::string_view dollar_crate, const ExpandLimits& limits,
              std::size_t& steps)
      : rules_(rules),
        call_(call),
        call_base_(call_base),
        bindings_(bindings),
        dollar_crate_(dollar_crate),
        limits_(limits),
        steps_(steps) {}

  std::vector<OutToken> out;

  bool run(const std::vector<TransOp>& ops) {
    for (const TransOp& op : ops) {
      // Each op costs a step from the budget the matcher has already drawn on.
      if (++steps_ > limits_.max_steps) return false;
      switch (op.kind) {
        case TransOp::Kind::kToken:
          if (!definition(*op.token)) return false;
          break;
        case TransOp::Kind::kGroup:
          if (!definition(*op.token) || !run(op.children) || !definition(*op.close)) return false;
          break;
        case TransOp::Kind::kCrate: {
          // `$crate` becomes one identifier with the caller's text, placed at the position of the
          // `$`.
          OutToken token;
          token.text = dollar_crate_;
          token.kind = TokenKind::kIdent;
          token.source = rules_.base + op.token->offset;
          if (!emit(token)) return false;
          break;
        }
        case TransOp::Kind::kVar: {
          const Binding* bound = lookup(op.name);
          // An unbound name is copied as written, `$` followed by the name.
          if (!bound) {  // not a capture: written as it stands
            if (!definition(*op.token) || !definition(*op.close)) return false;
            break;
          }
          // A variable matched inside a repetition must be used inside one at least as deep; at a
          // shallower depth it is still a sequence, and the expansion fails.
          if (bound->seq) return false;  // still repeating at this depth
          // Copies the captured call tokens one by one, keeping the call as their origin.
          for (std::uint32_t i = bound->begin; i < bound->end; ++i) {
            const MacroToken& token = call_[i];
            OutToken copy{token.text,
                          token.kind,
                          ExpansionOrigin::From::kCall,
                          token.inner_doc,
                          call_base_ + token.offset,
                          token.doc_comment};
            if (!emit(copy)) return false;
          }
          break;
        }
        case TransOp::Kind::kRepeat: {
          // Every sequence variable inside must have the same length. Names bound outside any
          // repetition are not sequences here and repeat unchanged: with a = [x, y] and b = v, `$(
          // $a = $b ),*` gives `x = v , y = v`.
          std::optional<std::size_t> count;
          for (std::string_view name : op.vars) {
            const Binding* bound = lookup(name);
            if (!bound || !bound->seq) continue;
            if (count && *count != bound->items.size()) return false;
            count = bound->items.size();
          }
          // A repetition with no sequence variable inside has no count to go by and fails the
          // expansion.
          if (!count) return false;  // nothing inside repeats at this depth
          for (std::size_t i = 0; i < *count; ++i) {
            if (i > 0 && op.separator && !definition(*op.separator)) return false;
            // The index is pushed so that lookup picks this iteration's capture; it is popped
            // before the next one.
            indices_.push_back(i);
            const bool ok = run(op.children);
            indices_.pop_back();
            if (!ok) return false;
          }
          break;
        }
        case TransOp::Kind::kUnsupported:
          // A metavariable expression cannot be transcribed; the whole expansion fails.
          return false;
      }
    }
    return true;
  }

 private:
  const MacroRules::Rules& rules_;
  const Tokens& call_;
  std::uint32_t call_base_;
  const Bindings& bindings_;
  std::string_view dollar_crate_;
  const ExpandLimits& limits_;
  std::size_t& steps_;
  // Counts each token's text plus one byte, for the space printing may put between tokens.
  std::size_t bytes_ = 0;
  std::vector<std::size_t> indices_;

  bool emit(const OutToken& token) {
    bytes_ += token.text.size() + 1;
    if (bytes_ > limits_.max_output_bytes) return false;
    out.push_back(token);
    return true;
  }

  // A token of the definition, positioned in the source through the rules' base.
  bool definition(const MacroToken& token) {
    return emit(OutToken{token.text, token.kind, ExpansionOrigin::From::kDefinition, token.inner_doc,
                         rules_.base + token.offset, token.doc_comment});
  }

  // The capture `name` at the current iteration of each repetition around it.
  const Binding* lookup(std::string_view name) const {
    // Takes the first binding with the name, then descends one level per enclosing iteration while
    // it is a sequence. A binding from a shallower repetition stops descending early and serves
    // every deeper iteration. An index past its items gives null.
    const Binding* found = nullptr;
    for (const Bound& bound : bindings_) {
      if (bound.name == name) {
        found = &bound.binding;
        break;
      }
    }
    if (!found) return nullptr;
    for (std::size_t index : indices_) {
      if (!found->seq) break;
      if (index >= found->items.size()) return nullptr;
      found = &found->items[index];
    }
    return found;
  }
};

}  // namespace

// The body must lex as a single group, optionally followed by `;`. Inside are rules `(matcher) =>
// (transcriber)` separated by `;`, with a trailing `;` allowed. A structural error fails the
// parse; a rule whose matcher or transcriber does not parse is kept, marked invalid.
std::optional<MacroRules> MacroRules::parse(std::string_view body, std::uint32_t base) {
  auto rules = std::make_shared<Rules>();
  rules->body = std::string(body);
  rules->base = base;
  auto stream = lex_token_trees(rules->body);
  if (!stream) return std::nullopt;
  rules->stream = std::move(*stream);
  const Tokens& t = rules->stream.tokens;
  // Whatever the outer delimiter is, it must open the body.
  if (t.empty() || t[0].kind != TokenKind::kOpen) return std::nullopt;
  const std::uint32_t close = t[0].partner;
  // The `( ... );` form may come with its semicolon.
  if (!(close + 1 == t.size() || (close + 2 == t.size() && t.back().is(";")))) return std::nullopt;
  std::uint32_t i = 1;
  while (i < close) {
    if (t[i].kind != TokenKind::kOpen) return std::nullopt;
    const std::uint32_t matcher_end = t[i].partner;
    // The `=>` and the transcriber's opening delimiter must both lie inside the outer group.
    if (matcher_end + 2 >= close + 1 || !t[matcher_end + 1].is("=>") ||
        t[matcher_end + 2].kind != TokenKind::kOpen) {
      return std::nullopt;
    }
    const std::uint32_t transcriber = matcher_end + 2;
    Rule rule;
    auto matcher = parse_matcher(t, i + 1, matcher_end);
    auto transcribed = parse_transcriber(t, transcriber + 1, t[transcriber].partner);
    // The rule is kept either way, so later rules keep their indices.
    rule.valid = matcher && transcribed;
    if (matcher) rule.matcher = std::move(*matcher);
    if (transcribed) rule.transcriber = std::move(*transcribed);
    rules->rules.push_back(std::move(rule));
    i = t[transcriber].partner + 1;
    // A `;` after the last rule lands `i` on `close` and ends the loop; between rules it is
    // required.
    if (i < close) {
      if (!t[i].is(";")) return std::nullopt;
      ++i;
    }
  }
  MacroRules parsed;
  parsed.rules_ = std::move(rules);
  return parsed;
}

// A default-constructed MacroRules has no rules and counts zero.
std::size_t MacroRules::rule_count() const { return rules_ ? rules_->rules.size() : 0; }

// The call must lex as a single delimited group covering the whole text; its contents are matched.
// Rules are tried in order, and the first match is transcribed. A transcription failure or an
// exhausted budget fails the expansion without trying later rules.
std::optional<MacroExpansion> MacroRules::expand(std::string_view call, std::uint32_t call_base,
                                                 std::string_view dollar_crate,
                                                 const ExpandLimits& limits) const {
  if (!rules_) return std::nullopt;
  auto stream = lex_token_trees(call);
  if (!stream) return std::nullopt;
  const Tokens& in = stream->tokens;
  if (in.empty() || in[0].kind != TokenKind::kOpen || in[0].partner + 1 != in.size()) return std::nullopt;
  // One budget for every rule tried and for the transcription, so many near-matching rules cannot
  // multiply the cost.
  std::size_t steps = 0;
  for (std::size_t r = 0; r < rules_->rules.size(); ++r) {
    const Rule& rule = rules_->rules[r];
    if (!rule.valid) continue;
    // A new Matcher per rule starts at depth zero but draws on the shared step count.
    Matcher matcher(in, steps, limits.max_steps);
    Bindings bindings;
    auto matched = matcher.match(rule.matcher, 0, 1, in[0].partner, true, bindings, nullptr);
    // Exhaustion means the budget is spent, not that the rule failed; no later rule is tried.
    if (matcher.exhausted()) return std::nullopt;
    if (!matched) continue;
    Transcriber transcriber(*rules_, in, call_base, bindings, dollar_crate, limits, steps);
    if (!transcriber.run(rule.transcriber)) return std::nullopt;
    MacroExpansion expansion = print_expansion(transcriber.out);
    // The size is checked again on the printed text, which adds separators the byte count in emit
    // only estimates.
    if (expansion.text.size() > limits.max_output_bytes) return std::nullopt;
    // The index counts invalid rules too, so it refers to the rule's place in the definition.
    expansion.rule = static_cast<std::uint32_t>(r);
    return expansion;
  }
  return std::nullopt;
}

// Returns the offset just past the last token the lexer produces, so text after that token is not
// counted; nullopt when lexing fails or yields no token.
std::optional<std::uint32_t> token_tree_length(std::string_view text) {
  auto stream = lex_token_trees(text, kMaxMacroNesting, true);
  if (!stream || stream->tokens.empty()) return std::nullopt;
  const MacroToken& last = stream->tokens.back();
  return last.offset + static_cast<std::uint32_t>(last.text.size());
}

}  // namespace kovix::rust_engine
