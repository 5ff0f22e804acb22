#pragma once
// The `src` of `img`, `image` and `svg` elements as the two texts their emitters place into the
// element's block: a setup statement and the closure that yields the data.
//
// A quoted `src` names an asset file, which this generator does not bake yet: such an element
// compiles to the error that says why its file gives no data.

#include <string>

#include "codegen/context.hpp"
#include "component/model.hpp"

namespace kovix::codegen {

enum class AssetKind { Image, Svg };

struct AssetSourceCode {
  std::string setup;   // a statement ending in a line feed, or empty
  std::string source;  // a closure that yields the data
};

// `src` is the element's first `src` attribute, or null.
AssetSourceCode asset_source_code(CodegenContext& context, const component::ViewAttribute* src,
                                  AssetKind kind);

}  // namespace kovix::codegen
