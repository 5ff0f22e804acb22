# Warnings, sanitizers and the helpers that declare libraries, tests and benchmarks.
add_library(kovix_options INTERFACE)
target_compile_options(kovix_options INTERFACE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
if(KOVIX_WERROR)
  target_compile_options(kovix_options INTERFACE -Werror)
endif()

if(KOVIX_SANITIZE)
  set(kovix_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  if(KOVIX_BUILD_FUZZ)
    # The fuzz targets are built beside the tests: the libraries get libFuzzer's coverage
    # instrumentation, which the sanitizer runtime serves for the test executables too.
    list(APPEND kovix_san -fsanitize=fuzzer-no-link)
  endif()
  add_compile_options(${kovix_san})
  add_link_options(-fsanitize=address,undefined)
endif()

find_program(KOVIX_LLD NAMES ld.lld-16 ld.lld)
if(KOVIX_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# kovix_library(<name> [DEPS <targets>...] [PCH <header>])
# A library made of every .cpp in the calling folder and its subfolders; its headers are included as
# "<folder>/<file>.hpp" (or "<folder>/<subfolder>/<file>.hpp"). PCH names a header of the folder that
# is precompiled once for all of the library's files.
function(kovix_library name)
  cmake_parse_arguments(ARG "" "PCH" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(kovix_${name} STATIC ${sources})
    target_include_directories(kovix_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(kovix_${name} PUBLIC ${ARG_DEPS} PRIVATE kovix_options)
    if(ARG_PCH)
      target_precompile_headers(kovix_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_PCH})
      # No timestamp in the header's image, so a compiler cache can reuse what depends on it.
      target_compile_options(kovix_${name} PRIVATE -Xclang -fno-pch-timestamp)
    endif()
  else()
    add_library(kovix_${name} INTERFACE)
    target_include_directories(kovix_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(kovix_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# kovix_tests(<folder> DEPS <targets>... [MAY_SKIP <stem>/<Suite.Test>...])
# One test executable per *_test.cpp of the calling folder, each registered with CTest. A test named
# in MAY_SKIP (by the file's stem and its GoogleTest name) skips itself with GTEST_SKIP when what it
# needs is missing: it runs as a CTest entry of its own, which CTest counts as skipped when it
# skips, and the rest of its executable runs without it.
function(kovix_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS;MAY_SKIP" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    set(target ${folder}_${stem})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} kovix_test_support GTest::gmock_main kovix_asio kovix_options)
    target_precompile_headers(${target} REUSE_FROM kovix_test_pch)
    # Test code is mostly gtest and gmock templates: compiling it without optimisation halves the
    # build, while the libraries under test keep their optimisation level.
    target_compile_options(${target} PRIVATE -O0)
    if(folder STREQUAL "e2e")
      # Whole-server transcripts run the binary itself.
      add_dependencies(${target} kovix-analyzer)
    endif()
    set(skippable "")
    foreach(entry ${ARG_MAY_SKIP})
      if(entry MATCHES "^${stem}/(.+)$")
        list(APPEND skippable ${CMAKE_MATCH_1})
      endif()
    endforeach()
    set(entries ${target})
    if(skippable)
      list(JOIN skippable ":" excluded)
      add_test(NAME ${target} COMMAND ${target} --gtest_filter=-${excluded})
      foreach(name ${skippable})
        add_test(NAME ${target}.${name} COMMAND ${target} --gtest_filter=${name})
        set_tests_properties(${target}.${name} PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
        list(APPEND entries ${target}.${name})
      endforeach()
    else()
      add_test(NAME ${target} COMMAND ${target})
    endif()
    # The engine finds the standard library through RUST_SRC_PATH first: tests get the small one
    # of the fixtures, so that no test reads the real library's megabytes.
    set_tests_properties(${entries} PROPERTIES
      ENVIRONMENT "KOVIX_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;KOVIX_BINARY=$<TARGET_FILE:kovix-analyzer>;RUST_SRC_PATH=${PROJECT_SOURCE_DIR}/tests/fixtures/sysroot/library"
      LABELS ${folder})
  endforeach()
endfunction()
