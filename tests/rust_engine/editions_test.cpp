// Paths as the crate's edition reads them: a 2015 crate's `use` lines and `::name` start from the
// crate root, a later edition's from the module; what they bring in (traits included) counts.

#include "engine_checks.hpp"

namespace kovix::testing {
namespace {

// Short names that keep each table row compact.
constexpr Ask D = Ask::kDefinition, C = Ask::kCompletion;

// Definition rows expect the one target that «...» marks, and no answer where there is no mark. In
// the last row, the 2018 edition reads `use common::g` from `sub`, which has no `common`, so
// nothing is found. In the third row both `common` modules exist and 2015 must pick the root's,
// while the 2018 row of the same shape must pick the submodule's. The completion row expects
// `read_all` to be offered after the dot.
const Check kChecks[] = {
    {"2015: a use line in a submodule starts from the root", D,
     "//- /src/lib.rs crate:app edition:2015\n"
     "mod common { pub fn «g»() {} }\nmod sub { use common::g; fn f() { g$0(); } }\n"},
    {"2015: a use list and a glob start from the root", D,
     "//- /src/lib.rs crate:app edition:2015\n"
     "mod lib { pub use self::inner::*; pub mod inner { pub struct «Out»; pub struct In; } }\n"
     "mod sub { use lib::*; use lib::inner::{In}; fn f(o: Out$0, i: In) {} }\n"},
    {"2015: a submodule's own name loses to the root's in a use line", D,
     "//- /src/lib.rs crate:app edition:2015\n"
     "mod common { pub fn «g»() {} }\nmod sub { mod common { pub fn g() {} } use common::g; fn f() { g$0(); "
     "} }\n"},
    {"2015: ::name in an expression starts from the root", D,
     "//- /src/lib.rs crate:app edition:2015\n"
     "mod common { pub fn «g»() {} }\nmod sub { fn f() { ::common::g$0(); } }\n"},
    {"2015: a trait brought in by a use line gives its methods", D,
     "//- /src/lib.rs crate:app edition:2015\n"
     "mod de { pub trait Deserializer { fn «deserialize_unit»(self); } }\n"
     "mod imp { use de::Deserializer; fn f<D>(d: D) where D: Deserializer { d.deserialize_unit$0(); } }\n"},
    {"2015: the same trait offered after a dot", C,
     "//- /src/lib.rs crate:app edition:2015\n"
     "mod de { pub trait Reader { fn read_all(&self) {} } impl Reader for u8 {} }\n"
     "mod imp { use de::Reader; fn f(n: u8) { n.$0 } }\n",
     "read_all"},
    {"2018: a use line in a submodule starts from the module", D,
     "//- /src/lib.rs crate:app edition:2018\n"
     "mod common { pub fn g() {} }\nmod sub { mod common { pub fn «g»() {} } use common::g; fn f() { g$0(); "
     "} }\n"},
    {"2018: a root module is not found from a submodule's use line", D,
     "//- /src/lib.rs crate:app edition:2018\n"
     "mod common { pub fn g() {} }\nmod sub { use common::g; fn f() { g$0(); } }\n"},
};

class EditionsTest : public ::testing::TestWithParam<Check> {};
// Each row goes through check(), which builds a fixture of its own.
TEST_P(EditionsTest, Answers) { check(GetParam()); }
// One instance per row, under the prefix Editions; each row prints by its name through Check's
// operator<<.
INSTANTIATE_TEST_SUITE_P(Editions, EditionsTest, ::testing::ValuesIn(kChecks));

}  // namespace
}  // namespace kovix::testing
