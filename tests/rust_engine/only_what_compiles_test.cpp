// Completion after `.` offers a method only where a call of it compiles: its impl's self type fits
// the value's (`impl [u8]` is no `[String]`'s, `impl<T> Either<T, T>` no `Either<u8, String>`'s),
// its receiver is reached (`self: Box<Self>` through a `Box` only), the where clauses that the
// value's type decides hold (`T: Copy`), and it is no unstable library item. Where a type is not
// known the method stays offered. What completion offers, hover and definition answer.

#include "engine_checks.hpp"

namespace kovix::testing {
namespace {

// Short names for the question each case asks. In the C cases' lists, a name prefixed with - is
// one the header says is not offered, e.g. is_ascii for a Vec<String>. Each source begins with
// LIBRARY by literal concatenation, so every case sees the same library items ahead of its own
// function.
constexpr Ask D = Ask::kDefinition, H = Ask::kHover, C = Ask::kCompletion;

// The shapes of the library's items that the cases ask about.
#define LIBRARY                                                                                              \
  "pub trait Clone {} pub trait Copy: Clone {} impl Clone for u8 {} impl Copy for u8 {}\n"                   \
  "impl<T: ?Sized> Copy for &T {} pub trait PartialEq {} pub trait Ord: PartialEq {}\n"                      \
  "pub unsafe trait Send {} pub trait Destruct {}\n"                                                         \
  "pub trait Deref { type Target: ?Sized; fn deref(&self) -> &Self::Target; }\n"                             \
  "pub struct Box<T: ?Sized>(*const T);\n"                                                                   \
  "impl<T: ?Sized> Deref for Box<T> { type Target = T; fn deref(&self) -> &T { loop {} } }\n"                \
  "pub struct Vec<T> { len: usize, buf: *const T }\n"                                                        \
  "impl<T> Deref for Vec<T> { type Target = [T]; fn deref(&self) -> &[T] { loop {} } }\n"                    \
  "impl<T> Vec<T> { pub fn push(&mut self, value: T) {}\n"                                                   \
  "  #[unstable(feature = \"vec_into_raw_parts\", issue = \"65816\")]\n"                                     \
  "  pub fn into_raw_parts(self) -> (*mut T, usize) { loop {} } }\n"                                         \
  "pub struct String { vec: Vec<u8> }\n"                                                                     \
  "impl [u8] { pub fn is_ascii(&self) -> bool { true } }\n"                                                  \
  "impl<T, const N: usize> [[T; N]] { pub fn as_flattened(&self) -> &[T] { loop {} } }\n"                    \
  "impl<T> [T] { pub fn len(&self) -> usize { 0 }\n"                                                         \
  "  pub fn iter(&self) -> Iter<'_, T> { loop {} }\n"                                                        \
  "  pub fn into_vec(self: Box<Self>) -> Vec<T> { loop {} }\n"                                               \
  "  pub fn copy_from_slice(&mut self, src: &[T]) where T: Copy {}\n"                                        \
  "  pub fn contains(&self, x: &T) -> bool where T: PartialEq { true }\n"                                    \
  "  pub fn to_vec(&self) -> Vec<T> where T: Clone { loop {} }\n"                                            \
  "  pub fn par_iter(&self) where T: Send {} }\n"                                                            \
  "pub struct Iter<'a, T>(&'a T);\n"                                                                         \
  "pub trait Iterator { type Item; fn next(&mut self) -> Option<Self::Item>;\n"                              \
  "  fn count(self) -> usize where Self: Sized { 0 }\n"                                                      \
  "  fn copied<'a, T>(self) -> Copied<Self> where T: 'a + Copy, Self: Sized + Iterator<Item = &'a T> "       \
  "{ loop {} } }\n"                                                                                          \
  "impl<'a, T> Iterator for Iter<'a, T> { type Item = &'a T; fn next(&mut self) -> Option<&'a T> { loop {} " \
  "} }\n"                                                                                                    \
  "pub struct Copied<I>(I);\n"                                                                               \
  "pub enum Either<L, R> { Left(L), Right(R) }\n"                                                            \
  "impl<L, R> Either<L, R> { pub fn is_left(&self) -> bool { true }\n"                                       \
  "  pub const fn left_or(self, other: L) -> L where L: ~const Destruct { loop {} } }\n"                     \
  "impl<T> Either<T, T> { pub fn into_inner(self) -> T { loop {} } }\n"                                      \
  "macro_rules! uint_impl { ($T:ty) => { /// Raises self to the power of `exp`.\n"                           \
  "  pub const fn pow(self, exp: u32) -> $T { loop {} } }; }\n"                                              \
  "impl u32 { uint_impl! { u32 } }\n"

// Most C cases reach slice methods through Vec's Deref, whose Target is [T]. Vec<String> gives
// [String], which `impl [u8]` does not fit. Vec<[u8; 4]> gives [[u8; 4]], which fits `impl<T,
// const N: usize> [[T; N]]` with T = u8 and N = 4. into_vec takes self: Box<Self>, so only
// Box<[u8]> reaches it. Several cases share the same Vec<String> source and differ only in the
// names they list.
const Check kChecks[] = {
    {"a slice impl for other elements", C, LIBRARY "fn f(words: Vec<String>) { words.$0 }",
     "push len iter -is_ascii -as_flattened"},
    {"a slice impl for these elements", C, LIBRARY "fn f(bytes: Vec<u8>) { bytes.$0 }",
     "is_ascii len -as_flattened"},
    {"an impl for slices of arrays", C, LIBRARY "fn f(rows: Vec<[u8; 4]>) { rows.$0 }",
     "as_flattened -is_ascii"},
    {"a receiver reached through no Box", C, LIBRARY "fn f(words: Vec<String>) { words.$0 }",
     "len -into_vec"},
    {"a receiver reached through a Box", C, LIBRARY "fn f(b: Box<[u8]>) { b.$0 }", "into_vec is_ascii"},
    {"a where clause the element does not meet", C, LIBRARY "fn f(words: Vec<String>) { words.$0 }",
     "len -copy_from_slice"},
    {"a where clause the element meets", C, LIBRARY "fn f(bytes: Vec<u8>) { bytes.$0 }", "copy_from_slice"},
    {"a where clause a parameter's bound meets", C, LIBRARY "fn f<T: Copy>(v: Vec<T>) { v.$0 }",
     "copy_from_slice"},
    {"a where clause an unbounded parameter does not meet", C, LIBRARY "fn f<T>(v: Vec<T>) { v.$0 }",
     "len -copy_from_slice"},
    {"a where clause of the function and its supertraits meet it", C,
     LIBRARY "fn f<T>(v: Vec<T>) where T: Copy { v.$0 }", "copy_from_slice to_vec"},
    {"a bound's supertraits meet it", C, LIBRARY "fn f<T: Ord>(v: Vec<T>) { v.$0 }", "contains -to_vec"},
    {"a derived impl meets it", C, LIBRARY "#[derive(PartialEq)] struct P; fn f(v: Vec<P>) { v.$0 }",
     "contains"},
    {"an impl of a trait of that name that does not resolve may meet it", C,
     LIBRARY "struct P; impl missing::PartialEq for P {} fn f(v: Vec<P>) { v.$0 }", "contains"},
    {"a type with no impl does not", C, LIBRARY "struct P; fn f(v: Vec<P>) { v.$0 }",
     "len -contains -to_vec"},
    {"an auto trait holds without an impl", C, LIBRARY "fn f(words: Vec<String>) { words.$0 }", "par_iter"},
    {"a const fn's Destruct bound holds without an impl", C,
     LIBRARY "fn f(pick: Either<String, u8>) { pick.$0 }", "left_or"},
    {"an element of unknown type keeps what may apply", C, LIBRARY "fn f(v: Vec<Missing>) { v.$0 }",
     "len copy_from_slice"},
    {"an impl for equal arguments, given others", C, LIBRARY "fn f(pick: Either<u8, String>) { pick.$0 }",
     "is_left -into_inner"},
    {"an impl for equal arguments, given equal ones", C, LIBRARY "fn f(pick: Either<u8, u8>) { pick.$0 }",
     "is_left into_inner"},
    {"a method's where clause on the items of the iterator", C,
     LIBRARY "fn f(words: Vec<String>) { words.iter().$0 }", "next count -copied"},
    {"a method's where clause the items meet", C, LIBRARY "fn f(bytes: Vec<u8>) { bytes.iter().$0 }",
     "next copied"},
    {"an unstable library item", C, LIBRARY "fn f(words: Vec<String>) { words.$0 }", "push -into_raw_parts"},
    {"a method a macro writes is offered", C, LIBRARY "fn f(hits: u32) { hits.$0 }", "pow"},
    {"a method a macro writes is defined in the rule", D,
     "macro_rules! uint_impl { ($T:ty) => { pub const fn «pow»(self, exp: u32) -> $T { loop {} } }; }\n"
     "impl u32 { uint_impl! { u32 } } fn f(hits: u32) { hits.pow$0(2); }"},
    {"a method a macro writes has a hover", H, LIBRARY "fn f(hits: u32) { hits.pow$0(2); }",
     "pub const fn pow(self, exp: u32) -> u32"},
};

// u8 has impls of Clone and Copy and String has none, so copy_from_slice (T: Copy) is offered for
// Vec<u8> only. A bound T: Copy also yields to_vec, because Copy: Clone. T: Ord yields contains
// through Ord: PartialEq but not to_vec, since Clone is no supertrait of Ord. For iter(), Item is
// &'a T, so copied needs T: Copy: it holds for Vec<u8> and not for Vec<String>. An element of
// unknown type such as Missing keeps copy_from_slice, and an impl of the unresolved
// missing::PartialEq keeps contains.
class OnlyWhatCompilesTest : public ::testing::TestWithParam<Check> {};
// par_iter's T: Send and left_or's ~const Destruct are expected to hold although LIBRARY gives
// them no impl. Either<u8, String> cannot fit `impl<T> Either<T, T>`, since T would have to be
// both u8 and String, so into_inner is left out; Either<u8, u8> keeps it. into_raw_parts carries
// #[unstable], so from that impl only push is expected.
TEST_P(OnlyWhatCompilesTest, Answers) { check(GetParam()); }
// One test per kChecks entry, named Methods/OnlyWhatCompilesTest.Answers/N by position. The last
// three cases put pow into impl u32 through uint_impl!. Completion is expected to offer it,
// definition to land on pow in the rule's text, and hover to show the return type with $T replaced
// by the call's u32.
INSTANTIATE_TEST_SUITE_P(Methods, OnlyWhatCompilesTest, ::testing::ValuesIn(kChecks));

}  // namespace
}  // namespace kovix::testing
