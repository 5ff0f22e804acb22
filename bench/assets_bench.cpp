// Baking image and SVG assets: a 512 x 512 PNG and a typical 24 x 24 icon, read from disk cold
// (a fresh cache: read, decode, write the text) and warm (an unchanged file: one stat and a cache
// hit), each also with the static's setup text that the element emitter builds from the bake.
// Then whole generations of a small component that shows both files, after its first generation
// (the files unchanged), beside the same component whose img and svg take run-time sources, and
// the floor for the first: writing the photo's baked text once.

#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codegen/asset_source.hpp"
#include "codegen/transpile.hpp"
#include "component/parser.hpp"

namespace {

using namespace kovix::codegen;

constexpr const char* kIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
    R"(<path fill="none" d="M0 0h24v24H0z"/>)"
    R"(<path fill="#5f6368" d="M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm0 18c-4.41 )"
    R"(0-8-3.59-8-8s3.59-8 8-8 8 3.59 8 8-3.59 8-8 8zm.5-13H11v6l5.25 3.15.75-1.23-4.5-2.67z"/>)"
    R"(<circle cx="12" cy="12" r="1.5" stroke="#1a73e8" stroke-width="1"/></svg>)";

std::string png_512() {
  std::vector<std::uint8_t> pixels(512 * 512 * 4);
  std::mt19937 random(7);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Smooth colour with a little noise, as a photo or an illustration has.
    std::size_t pixel = i / 4;
    pixels[i] = static_cast<std::uint8_t>((pixel % 512) / 2 + (pixel / 512) / 4 + random() % 16);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 512;
  image.height = 512;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

// The asset files, written once and left to settle so that the cache may keep their bakes.
struct Assets {
  std::filesystem::path dir;
  Assets() {
    dir = std::filesystem::temp_directory_path() / ("kovix-assets-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "photo.png", std::ios::binary) << png_512();
    std::ofstream(dir / "icon.svg", std::ios::binary) << kIcon;
    std::this_thread::sleep_for(std::chrono::nanoseconds(kovix::kUnsettledWindowNs) +
                                std::chrono::milliseconds(100));
  }
  ~Assets() { std::filesystem::remove_all(dir); }
};

const Assets& assets() {
  static Assets instance;
  return instance;
}

void bake(benchmark::State& state, const char* src, AssetKind kind, bool warm, bool with_setup) {
  std::optional<std::filesystem::path> dir = assets().dir;
  AssetCache warm_cache;
  if (warm) bake_asset_file(dir, src, kind, warm_cache);
  std::size_t bytes = 0;
  for (auto _ : state) {
    AssetCache cold_cache;
    AssetBake baked = bake_asset_file(dir, src, kind, warm ? warm_cache : cold_cache);
    if (!baked) state.SkipWithError(baked.error().c_str());
    bytes = (*baked)->size();
    if (with_setup) {
      AssetSourceCode code = baked_asset_source_code("    ", kind, 0, **baked);
      benchmark::DoNotOptimize(code.setup.data());
    }
    benchmark::DoNotOptimize(baked);
  }
  state.counters["baked_bytes"] = static_cast<double>(bytes);
}

void BM_Png512Cold(benchmark::State& s) { bake(s, "photo.png", AssetKind::Image, false, false); }
void BM_Png512Warm(benchmark::State& s) { bake(s, "photo.png", AssetKind::Image, true, false); }
void BM_Png512WarmWithSetup(benchmark::State& s) { bake(s, "photo.png", AssetKind::Image, true, true); }
void BM_IconSvgCold(benchmark::State& s) { bake(s, "icon.svg", AssetKind::Svg, false, false); }
void BM_IconSvgWarm(benchmark::State& s) { bake(s, "icon.svg", AssetKind::Svg, true, false); }
void BM_IconSvgWarmWithSetup(benchmark::State& s) { bake(s, "icon.svg", AssetKind::Svg, true, true); }

// `source` of the img and `svg_source` of the svg: quoted file names or expressions.
std::string card_component(const std::string& image_source, const std::string& svg_source) {
  return "[logic]\nlet count = signal(0);\nlet accent = signal(Color::WHITE);\n\n"
         "[style]\n@card\n    pad: 12\n    gap: 8\n\n"
         "[view]\ncol @card\n"
         "    row gap:4\n"
         "        img src:" +
         image_source +
         " width:64 height:64 radius:8\n"
         "        svg src:" +
         svg_source +
         " tint:$accent width:24 height:24\n"
         "    box fill:#ffffff radius:4 pad:8\n"
         "        row\n"
         "            path d:\"M 0 0 L 10 5 L 0 10 Z\" fill:#333333\n"
         "    canvas height:4\n"
         "        rect fill:#e0e0e0 radius:2\n";
}

void generate(benchmark::State& state, const std::string& text) {
  const kovix::component::ComponentFile file = kovix::component::parse_component(text).value();
  const InterfaceMap interfaces;
  const TranspileInput input{file, "card", std::nullopt, assets().dir, interfaces};
  // The first generation bakes the files; the ones measured find them unchanged.
  const std::size_t first = transpile_component(input).value().code.size();
  for (auto _ : state) {
    auto out = transpile_component(input);
    benchmark::DoNotOptimize(out);
  }
  state.counters["module_bytes"] = static_cast<double>(first);
}

void BM_GenerateWithAssets(benchmark::State& s) {
  generate(s, card_component("\"photo.png\"", "\"icon.svg\""));
}
void BM_GenerateWithoutAssets(benchmark::State& s) { generate(s, card_component("photo", "icon")); }

// The least a module holding the photo can cost: its baked text written once into a fresh string.
void BM_WriteBakedTextOnce(benchmark::State& state) {
  std::optional<std::filesystem::path> dir = assets().dir;
  AssetCache cache;
  AssetBake baked = bake_asset_file(dir, "photo.png", AssetKind::Image, cache);
  for (auto _ : state) {
    std::string module;
    module.reserve((*baked)->size() + 4096);
    module += **baked;
    benchmark::DoNotOptimize(module.data());
  }
}

BENCHMARK(BM_GenerateWithAssets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteBakedTextOnce)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GenerateWithoutAssets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Png512Cold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png512Warm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Png512WarmWithSetup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IconSvgCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IconSvgWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IconSvgWarmWithSetup)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
