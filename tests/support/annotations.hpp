#pragma once
// Annotated test texts: positions are marked in the text itself.
//   ^            a point
//   [[ ... ]]    a range
//   $name^       a named point;  $name[[ ... ]]  a named range
// Annotations strips the markers and gives back the clean text with the marked places, as byte
// offsets and as protocol positions (0-based line, UTF-16 column).

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kovix::testing {

struct TestPosition {
  unsigned line = 0;
  unsigned character = 0;
  friend bool operator==(const TestPosition&, const TestPosition&) = default;
};

struct TestRange {
  TestPosition start;
  TestPosition end;
  friend bool operator==(const TestRange&, const TestRange&) = default;
};

class Annotations {
 public:
  explicit Annotations(std::string_view annotated);

  const std::string& code() const { return code_; }

  // The single unnamed point (fails the test when there is not exactly one).
  std::size_t point_offset(const std::string& name = "") const;
  TestPosition point(const std::string& name = "") const;
  std::vector<TestPosition> points(const std::string& name = "") const;

  std::pair<std::size_t, std::size_t> range_offsets(const std::string& name = "") const;
  TestRange range(const std::string& name = "") const;
  std::vector<TestRange> ranges(const std::string& name = "") const;

  TestPosition position_of(std::size_t offset) const;

 private:
  std::string code_;
  std::map<std::string, std::vector<std::size_t>> points_;
  std::map<std::string, std::vector<std::pair<std::size_t, std::size_t>>> ranges_;
};

}  // namespace kovix::testing
