/*
 * Covers generation and writing: the text form of line maps, how write_if_changed writes only
 * changed bytes and refuses links, FIFOs and impossible paths, where generate_component puts a
 * module and when it refuses one, and how an instance of another component is named after that
 * component's path below src. sync_generated links generate_component to write_generated, so the
 * SyncGenerated tests check that a module and its .map file are written together or not at all.
 * Each test builds its own TempTree, so tests share no disk state.
 */
#include "bridge/generate.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "support/paths.hpp"
#include "support/temp_tree.hpp"

namespace kovix::bridge {
namespace {

namespace fs = std::filesystem;

// Generates the module and writes it, as the change pipeline does; nothing without a module.
void sync_generated(const fs::path& component_path, std::string_view text,
                    const std::optional<std::string>& theme) {
  // write_generated runs only when generate_component returns a module, so a refusal leaves the
  // disk untouched.
  if (auto generated = generate_component(component_path, text, theme)) write_generated(*generated);
}

TEST(LineMapJson, FileForm) {
  // An empty map gives "[]", an unmapped line null and a mapped line its number; 4294967295 checks
  // that the largest 32-bit value is printed as it stands.
  EXPECT_EQ(codegen::line_map_json({}), "[]");
  EXPECT_EQ(codegen::line_map_json({std::nullopt, std::nullopt, 7, std::nullopt}), "[null,null,7,null]");
  EXPECT_EQ(codegen::line_map_json({std::nullopt, 0, 4294967295u}), "[null,0,4294967295]");
}

TEST(WriteIfChanged, WritesOnlyNewBytes) {
  testing::TempTree tree;
  const fs::path relative = ".kovix/build/ui/card.rs";
  write_if_changed(tree.root(), relative, "mod a;");
  EXPECT_EQ(read_text_file(tree / relative).value(), "mod a;");
  auto first = fs::last_write_time(tree / relative);
  // The pause lets a rewrite show as a new modification time, so an equal time after the second
  // call proves identical bytes are not written again.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  write_if_changed(tree.root(), relative, "mod a;");
  EXPECT_EQ(fs::last_write_time(tree / relative), first);
  write_if_changed(tree.root(), relative, "mod b;");
  EXPECT_EQ(read_text_file(tree / relative).value(), "mod b;");
  // "mod" is a prefix of the old text, so this checks that shorter content replaces the whole file
  // and leaves no old bytes at its end.
  write_if_changed(tree.root(), relative, "mod");
  EXPECT_EQ(read_text_file(tree / relative).value(), "mod");
}

TEST(WriteIfChanged, ErrorsAreIgnored) {
  testing::TempTree tree;
  // A regular file where a parent directory is needed, and a base that does not exist, both make
  // the write fail quietly; nothing escapes and the missing base is not created.
  tree.write("blocker", "a file where a directory should be");
  write_if_changed(tree.root(), "blocker/x.rs", "text");
  EXPECT_FALSE(fs::exists(tree / "blocker/x.rs"));
  write_if_changed(tree / "missing", "x.rs", "text");
  EXPECT_FALSE(fs::exists(tree / "missing"));
}

TEST(WriteIfChanged, NeverWritesThroughALink) {
  testing::TempTree tree;
  const fs::path outside = tree.write("outside/victim.rs", "precious");
  tree.mkdir("project");
  {
    SCOPED_TRACE("a link at the file itself");
    // The target itself is a link to a file outside the project; the outside file and the link
    // must both stay as they were.
    tree.symlink(outside, "project/.kovix/build/card.rs");
    write_if_changed(tree / "project", ".kovix/build/card.rs", "generated");
    EXPECT_EQ(read_text_file(outside).value(), "precious");
    EXPECT_TRUE(fs::is_symlink(tree / "project/.kovix/build/card.rs"));
  }
  {
    SCOPED_TRACE("a link among the directories");
    tree.symlink(tree / "outside", "project/.kovix/build/ui");
    write_if_changed(tree / "project", ".kovix/build/ui/victim.rs", "generated");
    EXPECT_EQ(read_text_file(outside).value(), "precious");
    // Here the link is the .kovix directory right at the base; neither overwriting an existing
    // file nor creating a new one may follow it.
    tree.symlink(tree / "outside", "project2/.kovix");
    write_if_changed(tree / "project2", ".kovix/victim.rs", "generated");
    write_if_changed(tree / "project2", ".kovix/new.rs", "generated");
    EXPECT_EQ(read_text_file(outside).value(), "precious");
    EXPECT_FALSE(fs::exists(tree / "outside/new.rs"));
  }
  {
    SCOPED_TRACE("a FIFO does not stall the write and is not written");
    tree.mkdir("project/.kovix/build/pipe");
    // An ordinary open for writing blocks on a FIFO until a reader appears, so the write finishing
    // at all shows it does not open non-regular files.
    ASSERT_EQ(::mkfifo((tree / "project/.kovix/build/pipe/m.rs").c_str(), 0600), 0);
    write_if_changed(tree / "project", ".kovix/build/pipe/m.rs", "generated");
    EXPECT_TRUE(fs::is_fifo(tree / "project/.kovix/build/pipe/m.rs"));
  }
  {
    SCOPED_TRACE("the base itself may be reached through a link");
    // Links below the base are refused, but a base that is itself a link is followed, and the file
    // lands in the real project.
    tree.symlink(tree / "project", "via");
    write_if_changed(tree / "via", ".kovix/build/ok.rs", "generated");
    EXPECT_EQ(read_text_file(tree / "project/.kovix/build/ok.rs").value(), "generated");
  }
}

TEST(SyncGenerated, WritesTheModuleAndItsLineMap) {
  testing::TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"p\"\n");
  // src/ui/card.rsx maps to .kovix/build/ui/card.rs, and the function is named from the path below
  // src joined with an underscore: ui_card.
  const std::string text = "[logic]\nlet a = 1;\n[view]\n// v\n";
  const fs::path component = tree.write("src/ui/card.rsx", text);
  std::optional<GeneratedComponent> generated = generate_component(component, text, std::nullopt);
  ASSERT_TRUE(generated);
  EXPECT_EQ(generated->path, tree / ".kovix/build/ui/card.rs");
  EXPECT_NE(generated->text.find("pub fn ui_card() -> "), std::string::npos);
  sync_generated(component, text, std::nullopt);
  EXPECT_EQ(read_text_file(tree / ".kovix/build/ui/card.rs").value(), generated->text);
  // The line map goes beside the module with ".map" appended, in the form line_map_json gives.
  EXPECT_EQ(read_text_file(tree / ".kovix/build/ui/card.rs.map").value(),
            codegen::line_map_json(generated->line_map));
}

TEST(SyncGenerated, WritesNothingWithoutAModule) {
  testing::TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"p\"\n");
  const fs::path outside = tree.write("other/card.rsx", "[view]\ncol\n");
  // Refused in turn: a component outside src, text with a second [logic] section after the view,
  // and a file named --.rsx; after all of them no .kovix directory exists, so sync_generated wrote
  // nothing.
  EXPECT_FALSE(generate_component(outside, "[view]\ncol\n", std::nullopt));
  sync_generated(outside, "[view]\ncol\n", std::nullopt);
  const fs::path component = tree.write("src/card.rsx", "[view]\ncol\n");
  EXPECT_FALSE(generate_component(component, "[logic]\na\n[view]\ncol\n[logic]\n\nb\n", std::nullopt));
  sync_generated(component, "[logic]\na\n[view]\ncol\n[logic]\n\nb\n", std::nullopt);
  EXPECT_FALSE(generate_component(tree.write("src/--.rsx"), "[view]\n", std::nullopt));
  EXPECT_FALSE(fs::exists(tree / ".kovix"));

  testing::TempTree no_cargo;
  // With no Cargo.toml above the component there is no crate root and so no module.
  EXPECT_FALSE(generate_component(no_cargo.write("src/card.rsx"), "[view]\n", std::nullopt));
}

// An instance calls the function and Props struct that the other component's module declares,
// named after its path below src, whichever spelling of the tag finds it, in previews too. The
// built-in widget `badge` keeps the snake-case name; the file's own spelling finds the component.
TEST(GenerateComponent, InstancesCallWhatTheOtherModuleDeclares) {
  testing::TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"p\"\n");
  tree.write("src/components/Badge.rsx",
             "[logic]\npub struct Props {\n    pub label: String,\n}\n[view]\ntext \"{props.label}\"\n");
  const std::string text =
      "[view]\ncol\n    Badge label:\"a\"\n    Components_Badge label:\"b\"\n    components_badge "
      "label:\"c\"\n"
      "    badge label:\"w\"\n[preview \"P\"]\nBadge label:\"d\"\n";
  std::optional<GeneratedComponent> generated =
      generate_component(tree.write("src/app.rsx", text), text, std::nullopt);
  ASSERT_TRUE(generated);
  for (std::string_view label : {"a", "b", "c", "d"}) {
    // Component props are plain values: the literal becomes a String through to_string, and the
    // trailing ? passes on an error from the called component.
    const std::string call =
        "= components_badge(ComponentsBadgeProps { label: \"" + std::string(label) + "\".to_string() })?;";
    EXPECT_NE(generated->text.find(call), std::string::npos) << call << "\n" << generated->text;
  }
  // The built-in widget keeps its own name.
  EXPECT_NE(generated->text.find("= badge(BadgeProps { label: Box::new(move || \"w\".to_string())"),
            std::string::npos)
      << generated->text;
  // The Badge module declares exactly those names.
  const std::string badge_text = read_text_file(tree / "src/components/Badge.rsx").value();
  // Generating Badge itself shows the caller's names are the ones its module declares: Props
  // becomes ComponentsBadgeProps and the function components_badge, both from components/Badge.
  std::optional<GeneratedComponent> badge =
      generate_component(tree / "src/components/Badge.rsx", badge_text, std::nullopt);
  ASSERT_TRUE(badge);
  EXPECT_NE(badge->text.find("pub struct ComponentsBadgeProps {"), std::string::npos) << badge->text;
  EXPECT_NE(badge->text.find("pub fn components_badge(props: ComponentsBadgeProps)"), std::string::npos);
}

}  // namespace
}  // namespace kovix::bridge
