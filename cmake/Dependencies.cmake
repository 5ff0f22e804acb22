# Every third-party lookup lives here.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)

# toml++ ships a pkg-config file and a header-only CMake package; prefer the package.
find_package(tomlplusplus QUIET)
if(NOT TARGET tomlplusplus::tomlplusplus)
  pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)
  add_library(tomlplusplus::tomlplusplus ALIAS PkgConfig::TOMLPP)
endif()

# Standalone Asio 1.22 (header only). Its configuration is pinned here: left to itself, Asio decides
# whether to allocate handler memory with aligned_alloc by whether a standard header came before it,
# so two files including in different orders would allocate with malloc and free with delete.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(kovix_asio INTERFACE)
target_include_directories(kovix_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(kovix_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED
                                                ASIO_HAS_CO_AWAIT=1 ASIO_HAS_STD_COROUTINE=1
                                                ASIO_HAS_STD_ALIGNED_ALLOC=1)
target_link_libraries(kovix_asio INTERFACE Threads::Threads)

pkg_check_modules(URIPARSER REQUIRED IMPORTED_TARGET liburiparser)
# ICU for the UTS #46 domain-to-ASCII step of URL host parsing.
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)

# Asset baking: raster decoders, the SVG reader's XML parser, the SVG rasteriser and its canvas,
# and the content hash of baked pixels.
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)

if(KOVIX_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(KOVIX_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# tree-sitter runtime 0.20.7 (ABI 13-14) and the Rust grammar's generated sources, which
# scripts/install-deps unpacks into .cache.
pkg_check_modules(TREE_SITTER REQUIRED IMPORTED_TARGET tree-sitter)
set(KOVIX_TREE_SITTER_RUST_DIR "${PROJECT_SOURCE_DIR}/.cache/tree-sitter-rust-0.23.2"
    CACHE PATH "Unpacked npm package tree-sitter-rust (holds src/parser.c and src/scanner.c)")
if(NOT EXISTS "${KOVIX_TREE_SITTER_RUST_DIR}/src/parser.c" OR NOT EXISTS "${KOVIX_TREE_SITTER_RUST_DIR}/src/scanner.c")
  message(FATAL_ERROR "The Rust grammar is missing from ${KOVIX_TREE_SITTER_RUST_DIR}: run scripts/install-deps")
endif()
enable_language(C)
# Generated parse tables: built optimised and without sanitizers, they are data, not our code.
add_library(kovix_tree_sitter_rust STATIC "${KOVIX_TREE_SITTER_RUST_DIR}/src/parser.c"
                                          "${KOVIX_TREE_SITTER_RUST_DIR}/src/scanner.c")
target_include_directories(kovix_tree_sitter_rust PRIVATE "${KOVIX_TREE_SITTER_RUST_DIR}/src")
target_compile_options(kovix_tree_sitter_rust PRIVATE -O2 -w -fno-sanitize=all)
set_target_properties(kovix_tree_sitter_rust PROPERTIES C_STANDARD 11 POSITION_INDEPENDENT_CODE ON)
# The words the grammar spells out (keywords, primitive types, fragment specifiers): a name edited
# into one of them is no longer lexed as a name. Read from the grammar's own description, a
# "STRING" rule whose value begins like a name, into a list the engine's syntax layer includes.
set(grammar_json "${KOVIX_TREE_SITTER_RUST_DIR}/src/grammar.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${grammar_json}")
file(READ "${grammar_json}" grammar_text)
string(REGEX MATCHALL "\"type\": \"STRING\",[ \t\r\n]*\"value\": \"[A-Za-z_][A-Za-z0-9_]*" grammar_strings
       "${grammar_text}")
set(grammar_words "")
foreach(match IN LISTS grammar_strings)
  string(REGEX REPLACE ".*\"value\": \"" "" word "${match}")
  list(APPEND grammar_words "${word}")
endforeach()
list(REMOVE_DUPLICATES grammar_words)
list(SORT grammar_words)
list(LENGTH grammar_words grammar_word_count)
if(grammar_word_count LESS 40)
  message(FATAL_ERROR "Read only ${grammar_word_count} words from ${grammar_json}")
endif()
list(JOIN grammar_words "\",\n\"" grammar_word_lines)
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/generated/rust_grammar_words.inc"
     CONTENT "// Generated from the Rust grammar's grammar.json at configure time.\n\"${grammar_word_lines}\",\n"
     @ONLY)
include(${CMAKE_CURRENT_LIST_DIR}/RustSyntaxKinds.cmake)
set(KOVIX_GENERATED_INCLUDE_DIR "${PROJECT_BINARY_DIR}/generated")
