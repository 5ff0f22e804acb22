#pragma once
// The `src` of `img`, `image` and `svg` elements as the two texts their emitters place into the
// element's block: a setup statement and the closure that yields the data. A quoted `src` names
// an asset file, baked into the module (asset_source.hpp); an unquoted one is an expression.

#include "codegen/asset_source.hpp"
#include "codegen/context.hpp"
#include "component/model.hpp"

namespace kovix::codegen {

// `src` is the element's first `src` attribute, or null. A baked file takes the next number of
// the context's `baked_asset_count`.
AssetSourceCode asset_source_code(CodegenContext& context, const component::ViewAttribute* src,
                                  AssetKind kind);

}  // namespace kovix::codegen
