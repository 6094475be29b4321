# Shared compile settings for every engine and game library.
#
# -ffp-contract=off: the math must round exactly as written (no fused multiply-add).
# Frame pointers stay in: the crash reporter walks the frame-pointer chain.

set(ENGINE_COMPILE_OPTIONS
  -Wall -Wextra -Wno-unused-parameter
  -ffp-contract=off
  -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer
  -fno-strict-aliasing)

# Debug information is line tables only (-g1) in the optimised build: the
# crash report names functions from the symbol table and files and lines from
# the line table, and neither needs the types and variables that full
# information writes for every translation unit (a sixth of the libraries'
# compile time). A Debug build keeps full information for the debugger.
add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)

# ENGINE_SANITIZE=thread builds with the thread sanitizer instead (it cannot be
# combined with the address sanitizer); every target, GoogleTest's too, is
# built with it so that the sanitizer sees every lock and every thread.
if(ENGINE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
elseif(ENGINE_SANITIZE)
  list(APPEND ENGINE_COMPILE_OPTIONS -fsanitize=address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# lld links the many test and benchmark programs several times faster than
# the default linker; a rebuild after a header change is mostly links.
find_program(ENGINE_LLD ld.lld)
if(ENGINE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# Every library, tool and benchmark is built in unity batches too: a batch of
# eight sources of one target is compiled as one translation unit, so the
# engine's and the standard library's headers are parsed, and their debug
# information written, once per batch rather than once per file (a library
# batch compiles in about two fifths of the time its files take apart). A
# source whose file-scope names collide with another's of the same target is
# listed in unity_skip.cmake and compiled on its own.
set(CMAKE_UNITY_BUILD ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
include(${CMAKE_CURRENT_LIST_DIR}/unity_skip.cmake)

# CMake's own unity files include their sources by absolute path, so the
# compiler cache never matched a batch compiled in another checkout (a second
# clone, a CI run) and every folder compiled the whole project again. The
# batches are therefore written here, the same as CMake would group them
# (eight sources of one target in the order the target lists them, skipped
# sources apart), but including each source by its path relative to the
# batch file: a build folder inside the checkout gives every checkout the
# same batch text. Called once every folder is added and the skip lists are
# applied.
function(engine_write_unity_batches)
  set(dirs ${PROJECT_SOURCE_DIR})
  set(targets)
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(dir_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND targets ${dir_targets})
    get_property(sub DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${sub})
  endwhile()
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(unity ${target} UNITY_BUILD)
    if(NOT unity)
      continue()
    endif()
    get_target_property(batch_size ${target} UNITY_BUILD_BATCH_SIZE)
    if(NOT batch_size)
      set(batch_size 8)
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    get_target_property(sources ${target} SOURCES)
    set(kept)
    set(batchable)
    foreach(src IN LISTS sources)
      if(IS_ABSOLUTE "${src}")
        set(path "${src}")
      else()
        set(path "${source_dir}/${src}")
      endif()
      cmake_path(NORMAL_PATH path)
      get_source_file_property(skip "${path}" DIRECTORY "${source_dir}" SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(header "${path}" DIRECTORY "${source_dir}" HEADER_FILE_ONLY)
      if(path MATCHES "\\.(cpp|cc|cxx)$" AND NOT skip AND NOT header)
        list(APPEND batchable "${path}")
      else()
        list(APPEND kept "${src}")
      endif()
    endforeach()
    set(batch_dir "${binary_dir}/CMakeFiles/${target}.dir/Batches")
    set(batches)
    set(index 0)
    list(LENGTH batchable count)
    set(start 0)
    while(start LESS count)
      set(content "/* One compile of several sources; written by the build's configuration. */\n")
      math(EXPR stop "${start} + ${batch_size}")
      if(stop GREATER count)
        set(stop ${count})
      endif()
      set(i ${start})
      while(i LESS stop)
        list(GET batchable ${i} path)
        file(RELATIVE_PATH rel "${batch_dir}" "${path}")
        string(APPEND content "#include \"${rel}\"\n")
        math(EXPR i "${i} + 1")
      endwhile()
      set(file "${batch_dir}/batch_${index}.cxx")
      # Written only when changed, so a reconfigure recompiles nothing.
      file(CONFIGURE OUTPUT "${file}" CONTENT "${content}" @ONLY)
      list(APPEND batches "${file}")
      math(EXPR index "${index} + 1")
      set(start ${stop})
    endwhile()
    set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
    set_property(TARGET ${target} PROPERTY UNITY_BUILD OFF)
  endforeach()
endfunction()

# Source properties belong to the folder that adds the source, so the skip
# lists (this one and the tests') are applied to every folder once all of
# them are added.
function(engine_apply_unity_skip)
  set(skip)
  foreach(src IN LISTS ENGINE_UNITY_SKIP ENGINE_TEST_UNITY_SKIP)
    list(APPEND skip ${PROJECT_SOURCE_DIR}/${src})
  endforeach()
  set(dirs ${PROJECT_SOURCE_DIR})
  set(all)
  while(dirs)
    list(POP_FRONT dirs dir)
    list(APPEND all ${dir})
    get_property(sub DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${sub})
  endwhile()
  if(skip)
    set_source_files_properties(${skip} DIRECTORY ${all} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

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

# Test objects are most of the build's compile time, so test binaries are
# built differently from the engine and the game:
# - unity builds: a batch of test files is compiled as one translation unit, so
#   GoogleTest's and the engine's headers are parsed once per batch, not once
#   per file (a file whose file-scope names collide with another's is listed
#   in test_unity_skip.cmake, or has its names made unique);
# - line tables only for debug information (-g1): a failing test's backtrace
#   still names files and lines, and objects and links are a fraction of the
#   size (the optimised build gives the libraries the same, above);
# - optimised lightly (-O1): a test file is set-up, calls into the engine and
#   game libraries (optimised as the game is, -O2) and checks, and a batch
#   takes over half as long again to compile at -O2. The benchmark programs
#   keep -O2.
# No precompiled header: a batch already parses GoogleTest once for eight
# files (a shared header saved 6-16 % more of a batch), and GCC's precompiled
# headers differ from build to build, so the compiler cache never finds an
# object built with one.
# In a batch every test file but the first is an included file, so GCC warns
# that a test's class derives from a fixture with internal linkage: for a
# test binary that is what was meant. GCC 12 also reports string bounds it
# cannot know (libstdc++'s char_traits) in those larger units, never in the
# same files compiled apart.
set(ENGINE_TEST_COMPILE_OPTIONS -O1 -g1 -Wno-subobject-linkage -Wno-array-bounds -Wno-stringop-overread)
include(${CMAKE_CURRENT_LIST_DIR}/test_unity_skip.cmake)
set(ENGINE_TEST_UNITY_BATCH 8 CACHE STRING "Test files compiled together in one unity translation unit")

# engine_tests(<name> SOURCES ... DEPS ... [COST <n>])
# One GoogleTest binary per area. The shared main (engine/test_main) makes
# every run headless.
# Each GoogleTest suite becomes one CTest test, which runs the suite's cases
# in one process: starting a test process (loading the program and its
# libraries, the first window or content a case asks for) costs about a
# quarter of a CPU-second, more than most cases take, and a suite holds five
# cases on average. A failing case is named in the test's output.
# COST marks a binary whose tests run long (the games played end to end):
# there every case is its own CTest test, so that the cases spread over the
# cores, and CTest starts the costliest first, so on a machine with few
# cores the longest runs do not begin last and leave the other cores idle
# at the end.
function(engine_tests name)
  if(NOT ENGINE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "COST" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${ENGINE_COMPILE_OPTIONS} ${ENGINE_TEST_COMPILE_OPTIONS})
  set_target_properties(${name} PROPERTIES
    UNITY_BUILD ON
    UNITY_BUILD_BATCH_SIZE ${ENGINE_TEST_UNITY_BATCH})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} engine_test_main)
  if(ARG_COST)
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES COST ${ARG_COST})
    return()
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(BINARY [=[$<TARGET_FILE:${name}>]=])
set(WORKDIR [=[${CMAKE_CURRENT_BINARY_DIR}]=])
set(LIST_FILE [=[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake]=])
include([=[${PROJECT_SOURCE_DIR}/cmake/gtest_suites.cmake]=])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
