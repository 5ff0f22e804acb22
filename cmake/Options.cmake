# Warnings, sanitizers and the helpers that declare libraries, tests and benchmarks.
add_library(kovix_options INTERFACE)
target_compile_options(kovix_options INTERFACE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
if(KOVIX_WERROR)
  target_compile_options(kovix_options INTERFACE -Werror)
endif()

if(KOVIX_SANITIZE)
  set(kovix_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${kovix_san})
  add_link_options(-fsanitize=address,undefined)
endif()

find_program(KOVIX_LLD NAMES ld.lld-16 ld.lld)
if(KOVIX_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# kovix_library(<name> [DEPS <targets>...])
# A library made of every .cpp in the calling folder; its headers are included as "<folder>/<file>.hpp".
function(kovix_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(kovix_${name} STATIC ${sources})
    target_include_directories(kovix_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(kovix_${name} PUBLIC ${ARG_DEPS} PRIVATE kovix_options)
  else()
    add_library(kovix_${name} INTERFACE)
    target_include_directories(kovix_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(kovix_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# kovix_tests(<folder> DEPS <targets>...)
# One test executable per *_test.cpp of the calling folder, each registered with CTest.
function(kovix_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    set(target ${folder}_${stem})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} kovix_test_support GTest::gmock_main kovix_options)
    add_test(NAME ${target} COMMAND ${target})
    if(folder STREQUAL "e2e")
      # Whole-server transcripts run the binary itself.
      add_dependencies(${target} kovix-analyzer)
    endif()
    set_tests_properties(${target} PROPERTIES
      ENVIRONMENT "KOVIX_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;KOVIX_BINARY=$<TARGET_FILE:kovix-analyzer>"
      LABELS ${folder})
  endforeach()
endfunction()
