// Types through the standard library's generic signatures: auto-deref through `Deref` impls
// (`String` to `str`, `Vec<T>` to `[T]`), impls on primitive types, iterator items carried into
// closures and `for` loops by associated types (the slice iterators' Iterator impls are written by
// a macro, as in the real library), and blanket impls whose bounds a visible impl meets. Every case is a
// module of one workspace over the small library fixture; `$0` marks the cursor.

#include <gtest/gtest.h>

#include <algorithm>

#include "disk_fixture.hpp"

namespace kovix::testing {
namespace {

using rust_engine::FilePosition;

// Checks hover, completion and go-to-definition at a `$0` cursor in many small modules that use
// the library fixture's generic types. Each row can ask any of the three. A non-null hover expects
// the first code line of the hover. A non-empty completion list names labels that must be offered,
// or, with a leading '-', must not be. A non-null definition names the library file where the
// first location must be. All rows are loaded once into a shared CaseModules workspace in
// SetUpTestSuite, and a single test walks the rows against one snapshot.
struct TypeCase {
  // Passed to SCOPED_TRACE, so every failure inside the loop names its row.
  const char* name;
  // Module source with one `$0`; CaseModules takes this field as the module text of each row.
  const char* text;
  const char* hover;                    // the hover's first code line; nullptr: not asked
  std::vector<const char*> completion;  // labels offered; a leading '-' one is not; empty: not asked
  const char* definition;               // the library file; "" for no answer; nullptr: not asked
};

// Rows are checked in order inside one test, so an ASSERT failing on one row skips every row after
// it. Hover strings keep the `let ` prefix, and a bare `let s` or `let m` means the hover shows no
// type, as for a Box<[_]> filled by an array or a HashMap collected from items that are not pairs.
const TypeCase kCases[] = {
    // Auto-deref through visible Deref impls, and methods of primitive types.
    {"a String offers its own methods and str's",
     "fn f(s: String) { s.$0 }",
     nullptr,
     {"push_str", "trim", "chars", "clone"},
     nullptr},
    {"str methods on what a String's method gives",
     "fn f(s: String) { s.trim().$0 }",
     nullptr,
     {"trim", "len", "-push_str"},
     nullptr},
    {"a str method called on a String", "fn f(s: String) { s.tr$0im(); }", nullptr, {}, "core/src/str.rs"},
    {"&str offers str's methods", "fn f(s: &str) { s.$0 }", nullptr, {"trim", "chars", "-push_str"}, nullptr},
    {"a string literal offers str's methods", "fn f() { \"a b\".$0 }", nullptr, {"trim", "len"}, nullptr},
    {"a Vec offers its own methods and the slice's",
     "fn f(v: Vec<i32>) { v.$0 }",
     nullptr,
     {"push", "len", "iter", "first"},
     nullptr},
    {"a Vec's own len comes before the slice's",
     "fn f(v: Vec<i32>) { v.l$0en(); }",
     nullptr,
     {},
     "alloc/src/vec/mod.rs"},
    {"a slice method called on a Vec",
     "fn f(v: Vec<i32>) { v.fir$0st(); }",
     nullptr,
     {},
     "core/src/slice/mod.rs"},
    {"a slice method's generic result",
     "fn f(v: Vec<String>) { let s = v.first().unwrap(); s$0; }",
     "let s: &String",
     {},
     nullptr},
    {"vec! of numbers is a Vec",
     "fn f() { let v = vec![1, 2]; v.$0 }",
     nullptr,
     {"push", "len", "iter"},
     nullptr},
    {"a boxed slice is indexed as its slice",
     "fn f(b: Box<[u16]>) { let x = b[0]; x$0; }",
     "let x: u16",
     {},
     nullptr},
    {"a boxed slice's range is a slice",
     "fn f(b: Box<[u16]>) { let x = &b[1..]; x$0; }",
     "let x: &[u16]",
     {},
     nullptr},
    {"vec! hovers as a Vec", "fn f() { let v = vec![1, 2]; v$0; }", "let v: Vec<i32>", {}, nullptr},
    {"a repeating vec!", "fn f() { let v = vec![0u8; 4]; v$0; }", "let v: Vec<u8>", {}, nullptr},
    {"an empty vec! takes its items from a later push",
     "struct P; fn f(p: P) { let mut v = vec![]; v.push(p); v$0; }",
     "let v: Vec<P>",
     {},
     nullptr},
    {"an empty vec! is a Vec before its items are known",
     "fn f() { let v = vec![]; v.$0 }",
     nullptr,
     {"push"},
     nullptr},
    {"None takes its argument from a later assignment",
     "fn f(n: u16) { let mut m = None; m = Some(n); m$0; }",
     "let m: Option<u16>",
     {},
     nullptr},
    {"a Vec's own method through vec!",
     "fn f() { let v = vec![1, 2]; v.l$0en(); }",
     nullptr,
     {},
     "alloc/src/vec/mod.rs"},
    {"a trait's associated function called on its implementing type",
     "fn f() { let s = String::from(\"a\"); s$0; }",
     "let s: String",
     {},
     nullptr},
    {"a function of several impls of one trait is the trait's",
     "fn f() { let s = String::fr$0om('a'); }",
     nullptr,
     {},
     "core/src/lib.rs"},
    {"a method of an impl for Option of a reference",
     "fn f(v: Vec<i32>) { let n = v.first().copied(); n$0; }",
     "let n: Option<i32>",
     {},
     nullptr},
    {"a variant's constructor takes its argument's type",
     "fn f() { let o = Some(1u8); o$0; }",
     "let o: Option<u8>",
     {},
     nullptr},
    {"no methods of an impl for another shape of the type's arguments",
     "fn f() { let o = Some(1u8); o.$0 }",
     nullptr,
     {"unwrap", "-copied"},
     nullptr},
    {"an array offers the slice's methods",
     "fn f() { let a = [1, 2]; a.$0 }",
     nullptr,
     {"iter", "first"},
     nullptr},
    {"methods of i32", "fn f(n: i32) { n.$0 }", nullptr, {"abs", "pow"}, nullptr},
    {"what an iterator chain sums to",
     "struct Item { price: f64 }\nfn f(items: Vec<Item>) { let total = items.iter().map(|i| "
     "i.price).sum::<f64>(); total$0; }",
     "let total: f64",
     {},
     nullptr},
    {"a method's type parameter from its turbofish",
     "fn f(items: Vec<f64>) { let t = items.iter().sum::<f64>(); t$0; }",
     "let t: f64",
     {},
     nullptr},
    // The library writes these with a macro.
    {"macro-written methods of usize",
     "fn f(n: usize) { n.$0 }",
     nullptr,
     {"checked_add", "count_ones", "-abs"},
     nullptr},
    {"the type a macro-written method returns",
     "fn f(n: usize) { let c = n.checked_add(1); c$0; }",
     "let c: Option<usize>",
     {},
     nullptr},
    {"a macro-written method's definition is in the library's rule",
     "fn f(n: u8) { n.count_o$0nes(); }",
     nullptr,
     {},
     "core/src/num.rs"},
    {"a raw pointer's method",
     "fn f(p: *const u8) { unsafe { p.ad$0d(1); } }",
     nullptr,
     {},
     "core/src/ptr.rs"},
    {"a raw pointer's method gives the pointer",
     "fn f(p: *const u8) { let q = unsafe { p.add(1) }; q$0; }",
     "let q: *const u8",
     {},
     nullptr},
    {"a mutable pointer has no const pointer's methods",
     "fn f(p: *mut u8) { unsafe { p.ad$0d(1); } }",
     nullptr,
     {},
     ""},
    {"the result of an i32 method", "fn f(n: i32) { n.abs().$0 }", nullptr, {"pow"}, nullptr},
    // Iterator items.
    {"iter() gives references to the items",
     "fn f(v: Vec<i32>) { for x in v.iter() { x$0; } }",
     "let x: &i32",
     {},
     nullptr},
    {"for over a reference to a Vec gives references",
     "fn f(v: Vec<i32>) { for x in &v { x.$0 } }",
     nullptr,
     {"abs", "pow"},
     nullptr},
    {"next() on an iterator gives its item",
     "fn f(v: Vec<String>) { let s = v.iter().next(); s$0; }",
     "let s: Option<&String>",
     {},
     nullptr},
    {"a closure of map takes the item",
     "fn f(v: Vec<String>) { v.iter().map(|s| s.$0) }",
     nullptr,
     {"push_str", "trim"},
     nullptr},
    {"map carries the closure's result on",
     "fn f(v: Vec<String>) { v.iter().map(|s| s.len()).for_each(|n$0| {}); }",
     "let n: usize",
     {},
     nullptr},
    {"filter's closure takes a reference to the item",
     "fn f(v: Vec<i32>) { v.iter().map(|x| x.abs()).filter(|n$0| true); }",
     "let n: &i32",
     {},
     nullptr},
    {"a for over a chain",
     "fn f(v: Vec<i32>) { for n in v.iter().map(|x| x.pow(2)) { n.$0 } }",
     nullptr,
     {"abs"},
     nullptr},
    {"enumerate pairs a count with the item",
     "fn f(v: Vec<String>) { for (i, s) in v.iter().enumerate() { s$0; } }",
     "let s: &String",
     {},
     nullptr},
    {"chars gives char", "fn f(s: &str) { for c in s.chars() { c.$0 } }", nullptr, {"is_digit"}, nullptr},
    {"an owned Vec's items through IntoIterator",
     "fn f(v: Vec<String>) { for s in v { s.$0 } }",
     nullptr,
     {"push_str"},
     nullptr},
    {"collect's type is the annotation's",
     "fn f(v: Vec<i32>) { let w: Vec<i32> = v.iter().map(|x| x.abs()).collect(); w$0; }",
     "let w: Vec<i32>",
     {},
     nullptr},
    {"collect without an annotation is not guessed",
     "fn f(v: Vec<i32>) { let w = v.iter().collect(); w.$0 }",
     nullptr,
     {"-push", "-len"},
     nullptr},
    {"a HashMap's values",
     "use std::collections::HashMap;\nfn f(m: HashMap<String, i32>, k: String) { m.get(&k).unwrap().$0 }",
     nullptr,
     {"abs", "pow"},
     nullptr},
    {"a HashMap's entries",
     "use std::collections::HashMap;\nfn f(m: HashMap<String, i32>) { for (k, v) in m.iter() { k$0; } }",
     "let k: &String",
     {},
     nullptr},
    {"a pattern of a library enum takes its argument",
     "fn f(o: Option<String>) { if let Some(s) = o { s$0; } }",
     "let s: String",
     {},
     nullptr},
    {"a workspace impl of a prelude trait gives the trait's default methods",
     "struct C;\nimpl Iterator for C { type Item = u8; fn next(&mut self) -> Option<u8> { None } }\n"
     "fn f(c: C) { c.ma$0p(|x| x); }",
     nullptr,
     {},
     "core/src/iter.rs"},
    {"items of a workspace iterator",
     "struct C;\nimpl Iterator for C { type Item = i32; fn next(&mut self) -> Option<i32> { None } }\n"
     "fn f(c: C) { for n in c { n.$0 } }",
     nullptr,
     {"abs"},
     nullptr},
    // Iterator adapters carry the items through.
    {"a range's items through map",
     "fn f(s: u32, e: u32) { for m in (s..e).map(|b| b as u8) { m$0; } }",
     "let m: u8",
     {},
     nullptr},
    {"a range's items reach map's closure",
     "fn f(s: u32, e: u32) { (s..e).map(|b| b$0 as u8); }",
     "let b: u32",
     {},
     nullptr},
    {"a range from one bound is no Range",
     "fn f(s: u32) { let r = s..; r$0; }",
     "let r: RangeFrom<u32>",
     {},
     nullptr},
    {"cloned gives what its iterator's items point to",
     "fn f(v: &[String]) { for c in v.iter().cloned() { c$0; } }",
     "let c: String",
     {},
     nullptr},
    {"zip pairs both iterators' items",
     "fn f(a: &[u8], b: &[String]) { for (x, y) in a.iter().zip(b.iter()) { y$0; } }",
     "let y: &String",
     {},
     nullptr},
    {"zip takes what its argument turns into",
     "fn f(a: &[u8], v: Vec<bool>) { for (x, y) in a.iter().zip(v) { y$0; } }",
     "let y: bool",
     {},
     nullptr},
    // Collections made from an iterator's items, through the target's FromIterator impl.
    {"collect::<Vec<_>>() takes the iterator's items",
     "fn f(v: Vec<String>) { let w = v.iter().map(|s| s.len()).collect::<Vec<_>>(); w$0; }",
     "let w: Vec<usize>",
     {},
     nullptr},
    {"a written Vec<_> takes the iterator's items",
     "fn f(v: Vec<String>) { let w: Vec<_> = v.iter().cloned().collect(); w$0; }",
     "let w: Vec<String>",
     {},
     nullptr},
    {"a written slice of holes filled by an array stays a slice",
     "fn f() { let s: &[_] = &['a', 'b', 'c']; s$0; }",
     "let s: &[char]",
     {},
     nullptr},
    {"a written array of holes filled by an array is the array",
     "fn f() { let s: [_; 2] = [1u8, 2]; s$0; }",
     "let s: [u8; 2]",
     {},
     nullptr},
    {"a written boxed slice of holes is not the array it is filled by",
     "fn f(b: Box<[char; 2]>) { let s: Box<[_]> = b; s$0; }",
     "let s",
     {},
     nullptr},
    {"a HashMap of holes takes the pairs, its hasher the default",
     "use std::collections::HashMap;\n"
     "fn f(v: Vec<String>) { let m = v.iter().map(|s| (s.len(), s.clone())).collect::<HashMap<_, _>>(); m$0; "
     "}",
     "let m: HashMap<usize, String>",
     {},
     nullptr},
    {"a Result of a Vec of holes from results",
     "fn g(s: &String) -> Result<u8, bool> { loop {} }\n"
     "fn f(v: Vec<String>) { let r = v.iter().map(g).collect::<Result<Vec<_>, _>>(); r$0; }",
     "let r: Result<Vec<u8>, bool>",
     {},
     nullptr},
    {"an Option of a Vec of holes from options",
     "fn f(v: Vec<String>) { let o = v.iter().map(|s| s.chars().next()).collect::<Option<Vec<_>>>(); o$0; }",
     "let o: Option<Vec<char>>",
     {},
     nullptr},
    {"a String from the items one of its impls takes",
     "fn f(s: &str) { let t: String = s.chars().collect(); let u = s.chars().rev().collect::<String>(); u$0; "
     "}",
     "let u: String",
     {},
     nullptr},
    {"a HashMap of holes from items that are no pairs is not guessed",
     "use std::collections::HashMap;\nfn f(v: Vec<String>) { let m = v.iter().collect::<HashMap<_, _>>(); "
     "m$0; }",
     "let m",
     {},
     nullptr},
    // The methods screens use.
    {"as_deref on an Option of a String",
     "fn f(o: Option<String>) { let e = o.as_deref(); e$0; }",
     "let e: Option<&str>",
     {},
     nullptr},
    {"as_ref on an Option",
     "fn f(o: Option<String>) { let e = o.as_ref(); e$0; }",
     "let e: Option<&String>",
     {},
     nullptr},
    {"a map filled through entry(..).or_insert(..)",
     "use std::collections::HashMap;\n"
     "fn f(v: Vec<String>) { let mut m = HashMap::new(); for s in v { *m.entry(s).or_insert(0usize) += 1; } "
     "m$0; }",
     "let m: HashMap<String, usize>",
     {},
     nullptr},
    {"or_default gives the map's value",
     "use std::collections::HashMap;\n"
     "fn f(mut m: HashMap<u8, Vec<String>>) { let e = m.entry(1).or_default(); e$0; }",
     "let e: &mut Vec<String>",
     {},
     nullptr},
    {"as_mut on an Option",
     "fn f(mut o: Option<String>) { let e = o.as_mut(); e$0; }",
     "let e: Option<&mut String>",
     {},
     nullptr},
    {"max_by keeps the items",
     "struct Item { price: u32 }\n"
     "fn f(v: Vec<Item>) { let best = v.iter().max_by(|a, b| core::cmp::Ordering::Less); best$0; }",
     "let best: Option<&Item>",
     {},
     nullptr},
    {"a closure of max_by takes references to two items",
     "struct Item { price: u32 }\nfn f(v: Vec<Item>) { v.iter().max_by(|a, b$0| core::cmp::Ordering::Less); "
     "}",
     "let b: &&Item",
     {},
     nullptr},
    {"chunks gives slices",
     "fn f(v: Vec<u8>) { for c in v.chunks(2) { c$0; } }",
     "let c: &[u8]",
     {},
     nullptr},
    {"max_by_key then cloned",
     "struct Item { price: u32 }\n"
     "fn f(v: Vec<Item>) { let best = v.iter().max_by_key(|i| i.price); best$0; }",
     "let best: Option<&Item>",
     {},
     nullptr},
    {"a closure of max_by_key takes a reference to the item",
     "struct Item { price: u32 }\nfn f(v: Vec<Item>) { v.iter().min_by_key(|i$0| i.price); }",
     "let i: &&Item",
     {},
     nullptr},
    {"cloned on an Option of a reference",
     "fn f(v: Vec<String>) { let s = v.first().cloned(); s$0; }",
     "let s: Option<String>",
     {},
     nullptr},
    {"a field of a struct of another module through Option::map",
     "mod model { pub struct Item { pub sku: String } }\n"
     "fn f(v: Vec<model::Item>) { let c = v.iter().min_by_key(|i| i.sku.len()); let s = c.map(|i| "
     "i.sku.len()); "
     "s$0; }",
     "let s: Option<usize>",
     {},
     nullptr},
    {"rev keeps the items",
     "fn f(v: Vec<u8>) { for x in v.iter().rev() { x$0; } }",
     "let x: &u8",
     {},
     nullptr},
    {"windows gives slices",
     "fn f(v: Vec<u8>) { for w in v.windows(2) { w$0; } }",
     "let w: &[u8]",
     {},
     nullptr},
    {"split_once gives a pair of strs",
     "fn f(s: &str) { let p = s.split_once(','); p$0; }",
     "let p: Option<(&str, &str)>",
     {},
     nullptr},
    {"char_indices gives positions and chars",
     "fn f(s: &str) { for (i, c) in s.char_indices() { i$0; } }",
     "let i: usize",
     {},
     nullptr},
    {"filter_map keeps what the closure's Option holds",
     "fn f(v: Vec<String>) { for c in v.iter().filter_map(|s| s.chars().next()) { c$0; } }",
     "let c: char",
     {},
     nullptr},
    {"flat_map gives the items of what the closure returns",
     "fn f(v: Vec<Vec<u8>>) { for x in v.iter().flat_map(|w| w.iter()) { x$0; } }",
     "let x: &u8",
     {},
     nullptr},
    // Indexing by a range held in a value.
    {"indexing by a Range value gives a slice",
     "fn f(v: Vec<u8>, r: core::ops::Range<usize>) { let s = &v[r]; s$0; }",
     "let s: &[u8]",
     {},
     nullptr},
    // Blanket impls.
    {"ToString through a visible Display impl", "fn f(n: i32) { n.$0 }", nullptr, {"to_string"}, nullptr},
    {"ToString on a primitive whose Display impl the library's macros write",
     "fn f(n: usize) { n.$0 }",
     nullptr,
     {"to_string"},
     nullptr},
    {"ToString's method found on a str",
     "fn f() { \"a\".to_str$0ing(); }",
     nullptr,
     {},
     "alloc/src/string.rs"},
    {"to_string gives a String",
     "fn f(n: i32) { let s = n.to_string(); s$0; }",
     "let s: String",
     {},
     nullptr},
    {"no ToString without Display",
     "fn f(o: Option<u8>) { o.$0 }",
     nullptr,
     {"unwrap", "-to_string"},
     nullptr},
    {"no blanket method without Display", "fn f(o: Option<u8>) { o.to_str$0ing(); }", nullptr, {}, ""},
};

// Shares one workspace across the suite instead of building a fixture per test.
class LibraryTypes : public ::testing::Test {
 protected:
  // Runs once before the test; the lambda tells CaseModules which field of a row holds the module
  // text.
  static void SetUpTestSuite() {
    cases_ = new CaseModules(kCases, [](const TypeCase& c) { return c.text; });
  }
  // Frees the workspace after the suite; the raw pointer is owned here and released only at this
  // point.
  static void TearDownTestSuite() { delete cases_; }
  // Static and inline so both suite hooks and the test see the same pointer; it is null until
  // SetUpTestSuite runs.
  static inline CaseModules* cases_ = nullptr;
};

// Every row runs in this one body, in table order.
TEST_F(LibraryTypes, TypesFollowTheLibrarysGenericSignatures) {
  auto& ws = cases_->ws();
  // Without a host there is nothing to ask, so the test stops before the loop.
  ASSERT_TRUE(ws.host);
  // One snapshot serves every row, since the rows only query it.
  auto a = ws.host->snapshot();
  // Rows are walked by index because the cursor is looked up by a row's position.
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const TypeCase& c = kCases[i];
    SCOPED_TRACE(c.name);
    if (c.hover) {
      // The cursor for row i is the position of that row's `$0` in its module.
      auto hover = a.hover(cases_->cursor(i));
      // A failed request ends the whole test, not just this row.
      ASSERT_TRUE(hover.ok());
      // "(none)" stands in for a missing hover, so a mismatch prints something readable instead of
      // an empty line.
      std::string markup = hover->has_value() ? (*hover)->markup : "(none)";
      const std::string head = "```rust\n";
      // Takes the text between the fence and the next newline: "```rust\nlet s: &String\n..."
      // yields "let s: &String". Markup without the fence is compared whole.
      std::string line = markup.starts_with(head)
                             ? markup.substr(head.size(), markup.find('\n', head.size()) - head.size())
                             : markup;
      EXPECT_EQ(line, c.hover);
    }
    // An empty list means completion is not asked for this row.
    if (!c.completion.empty()) {
      auto items = a.completions(cases_->cursor(i));
      ASSERT_TRUE(items.ok());
      std::vector<std::string> labels;
      // Only labels are compared; other item fields are ignored.
      for (const auto& item : *items) labels.push_back(item.label);
      // Each wanted label is copied into a std::string, so removing the '-' below leaves the table
      // untouched.
      for (std::string want : c.completion) {
        // A leading '-' turns the entry into a label that must not be offered, e.g. "-push_str"
        // for the methods of a str.
        bool absent = want.front() == '-';
        if (absent) want.erase(0, 1);
        // A label counts as listed only if it matches exactly; prefixes do not count.
        bool listed = std::find(labels.begin(), labels.end(), want) != labels.end();
        // The message says which way the check failed and prints every label that was offered.
        EXPECT_EQ(listed, !absent) << (absent ? "unexpected " : "missing ") << want << " in "
                                   << ::testing::PrintToString(labels);
      }
    }
    // nullptr skips the definition check, while an empty string expects no answer.
    if (c.definition) {
      auto def = a.goto_definition(cases_->cursor(i));
      ASSERT_TRUE(def.ok());
      // An absent answer and an empty location list both count as no definition.
      bool none = !def->has_value() || (*def)->empty();
      if (!*c.definition) {
        EXPECT_TRUE(none) << "expected no answer";
        // Nothing is left to check for this row once the expected absence is confirmed.
        continue;
      }
      // ASSERT keeps the location list from being indexed when it is empty.
      ASSERT_FALSE(none) << "expected an answer";
      // Only the first location is compared: the path of its file must equal the library fixture's
      // directory joined with the relative path in the row, e.g. "core/src/str.rs".
      EXPECT_EQ(ws.host->vfs().path((**def)[0].file), CaseModules::library_fixture() / c.definition);
    }
  }
}

}  // namespace
}  // namespace kovix::testing
