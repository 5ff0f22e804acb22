#pragma once
// What a bridge test needs to ask our engine as a request asks it: an engine state holding a
// loaded workspace, a reload marker and a client, and the question put at a component position
// routed into its generated module.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/engine_queries.hpp"
#include "bridge/rust_host.hpp"

namespace kovix::bridge {

struct EngineAsker {
  EngineHandle engine = std::make_shared<runtime::PoisonableMutex<EngineState>>();
  ReloadMarkerHandle marker = std::make_shared<runtime::PoisonableMutex<ReloadMarker>>();
  lsp::OutgoingChannel channel = lsp::make_outgoing_channel();

  // Loads the Cargo root as one crate, without cargo, with the standard library read from
  // `library` (none: without one) before the load returns; a test failure when it does not load.
  void load(const std::filesystem::path& root, std::optional<std::filesystem::path> library = std::nullopt) {
    rust_engine::LoadOptions options;
    options.use_cargo = false;
    options.library_candidates = std::vector<std::filesystem::path>{};
    if (library) options.library_candidates->push_back(*library);
    options.library_behind = false;
    auto loaded = rust_engine::load_workspace(root, options);
    EXPECT_TRUE(loaded.ok());
    if (!loaded.ok()) return;
    (*engine->lock())->workspaces[root] =
        EngineState::Loaded{std::make_unique<RustEngineHost>(std::move(loaded).value())};
  }

  // The question at a position of the component, its answer mapped as `mapping` maps it.
  template <typename Question, typename Mapping>
  MappedOf<Question, Mapping> ask(const GeneratedComponent& generated, std::string_view text,
                                  lsp::Position at, Question question, Mapping mapping) {
    std::optional<ModulePlace> place = module_place(generated, text, at);
    if (!place) return {};
    EngineTaskInput input{generated, std::string(text), {channel.client, engine, marker}, *place};
    return engine_task(std::move(input), question, mapping);
  }
};

}  // namespace kovix::bridge
