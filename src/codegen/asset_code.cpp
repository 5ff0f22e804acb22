/*
 * Turns an element's `src` into a setup statement and a data closure. An absent or blank value
 * shows the kind's missing source. An unquoted value holding `$` becomes a closure that re-reads
 * signals. Any other unquoted expression is cloned once in the setup, with a marker that maps it
 * back to the component text. A quoted value is baked from the asset file and held to the module's
 * budget, and is then inlined or deferred as a numbered marker.
 */
#include "codegen/asset_code.hpp"

#include "codegen/signals.hpp"
#include "codegen/source_map.hpp"
#include "codegen/text_scan.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

constexpr std::string_view kCloneSource = "{}    let __src = {}.clone();\n";
constexpr std::string_view kClonedSource = "move || __src.clone()";
constexpr std::string_view kSignalSource = "move || {}";

}  // namespace

AssetSourceCode asset_source_code(CodegenContext& context, const component::ViewAttribute* src,
                                  AssetKind kind) {
  const std::string indent = indent_text(context.depth);
  const std::string_view v = src ? trim(src->value) : std::string_view();
  if (v.empty()) return missing_asset_source_code(indent, kind);
  if (!src->quoted) {
    // A signal source is read again whenever the element asks for its data; any other expression
    // is evaluated once, when the element is built.
    if (v.find('$') != std::string_view::npos) {
      return {"",
              context.wrap_closure({std::string(v)}, fill(kSignalSource, {rewrite_signal_reads(v, true)}))};
    }
    // Counts the leading whitespace so that the marker points at the trimmed expression. A value "
    // x" at offset 10 gives a marker at 12 with length 1.
    const std::size_t leading = src->value.size() - trim_start(src->value).size();
    const std::string expression = expr_marker(src->value_offset + leading, v.size()) + std::string(v);
    return {fill(kCloneSource, {indent, expression}), std::string(kClonedSource)};
  }
  AssetBake baked =
      fit_module_budget(bake_asset_file(context.assets_dir, v, kind), v, kind, context.baked_text);
  if (!baked) return failed_asset_source_code(baked.error(), rust_string_literal);
  // Deferred texts are kept in `baked_texts`, and the setup holds a marker naming their index. The
  // static's number is taken either way.
  if (!context.defer_baked_texts) {
    return baked_asset_source_code(indent, kind, context.baked_asset_count++, **baked);
  }
  context.baked_texts.push_back(std::move(*baked));
  return baked_asset_source_code(indent, kind, context.baked_asset_count++,
                                 baked_marker(context.baked_texts.size() - 1));
}

}  // namespace kovix::codegen
