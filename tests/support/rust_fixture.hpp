#pragma once
// Rust fixtures for the engine's tests: one or more files in one text, with the cursor and the
// expected places marked in the code.
//   //- /src/lib.rs            starts a file (absolute path); text before any header is /src/lib.rs
//   //- /dep/lib.rs crate:dep  the file is the root of crate `dep` ...
//   //- /src/lib.rs crate:app deps:dep,other   ... which crate `app` depends on
//   //- /src/lib.rs crate:app features:std     the crate's enabled features (else `default` alone)
//   //- /src/lib.rs crate:app edition:2015     the crate's edition (else 2021)
//   $0                         the cursor
//   «...»                      a marked range; «» marks a point
// Without any crate: header, the fixture is one crate rooted at /src/lib.rs (else /src/main.rs,
// else the first file).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovix::testing {

struct RustFixture {
  struct File {
    std::string path;
    std::string text;
    std::optional<std::string> crate;    // crate:NAME on the header
    std::vector<std::string> deps;       // deps:a,b on the header
    std::vector<std::string> features;   // features:a,b on the header: the crate's enabled features
    std::optional<std::string> edition;  // edition:YEAR on the header
  };
  struct Mark {
    std::size_t file = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
  };
  std::vector<File> files;
  std::optional<Mark> cursor;  // start == end
  std::vector<Mark> marks;     // in the order they appear
};

RustFixture parse_rust_fixture(std::string_view text);

}  // namespace kovix::testing
