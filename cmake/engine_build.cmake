# Shared compile settings for every engine and game library.
#
# -ffp-contract=off: the math must round exactly as written (no fused multiply-add).
# Frame pointers stay in: the crash reporter walks the frame-pointer chain.

set(ENGINE_COMPILE_OPTIONS
  -Wall -Wextra -Wno-unused-parameter
  -ffp-contract=off
  -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer
  -fno-strict-aliasing)

if(ENGINE_SANITIZE)
  list(APPEND ENGINE_COMPILE_OPTIONS -fsanitize=address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# engine_library(<name> SOURCES ... [DEPS ...])
# One static library per area; the include root is the folder above the area so
# that headers are named "base/core/qx_array.h", "platform/timer.h" and so on.
function(engine_library name)
  cmake_parse_arguments(ARG "" "INCLUDE_ROOT" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  if(NOT ARG_INCLUDE_ROOT)
    get_filename_component(ARG_INCLUDE_ROOT ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
  endif()
  target_include_directories(${name} PUBLIC ${ARG_INCLUDE_ROOT})
  target_compile_options(${name} PRIVATE ${ENGINE_COMPILE_OPTIONS})
  if(ENGINE_ASSERTS)
    target_compile_definitions(${name} PUBLIC ENGINE_ASSERTS=1)
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# engine_tests(<name> SOURCES ... DEPS ...)
# One GoogleTest binary per area; every test case becomes a CTest test. The
# shared main (engine/test_main) makes every run headless.
function(engine_tests name)
  if(NOT ENGINE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${ENGINE_COMPILE_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} engine_test_main)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST)
endfunction()
