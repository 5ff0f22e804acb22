#pragma once
// SVG documents for the reader and baker tests.

#include <string>
#include <string_view>

namespace kovix::testing {

// A whole SVG file around `body`, 24 x 24 unless the attributes say otherwise.
inline std::string svg_document(std::string_view body,
                                std::string_view attributes = R"(width="24" height="24")") {
  return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" )") + std::string(attributes) + ">" +
         std::string(body) + "</svg>";
}

}  // namespace kovix::testing
