# Build helpers shared by every area: one line adds a library, a program, a test,
# a benchmark or a fuzz target with the project's defaults.
include_guard(GLOBAL)
include(CMakeParseArguments)

# Compile cache across clean clones: paths are made relative to the source root.
find_program(TESSARY_CCACHE ccache)
if(TESSARY_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(_ccache_env env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      ${TESSARY_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_ccache_env})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_ccache_env})
endif()

if(TESSARY_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TESSARY_FUZZ needs clang (configure with CMAKE_CXX_COMPILER=clang++-14)")
  endif()
  add_compile_options(-fsanitize=address,undefined -fsanitize=fuzzer-no-link -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Fuzzing builds build only the fuzz programs: tests and benchmarks stay defined (so areas can
# add dependencies and properties to them) but are left out of the build.
if(TESSARY_FUZZ)
  set(_tessary_skip_in_fuzz EXCLUDE_FROM_ALL)
else()
  set(_tessary_skip_in_fuzz)
endif()

set(TESSARY_TEST_LAUNCHER ${PROJECT_SOURCE_DIR}/testing/tools/run-isolated)
define_property(GLOBAL PROPERTY TESSARY_BENCHMARKS BRIEF_DOCS "benchmark programs" FULL_DOCS "benchmark programs")
define_property(GLOBAL PROPERTY TESSARY_FUZZERS BRIEF_DOCS "fuzz programs" FULL_DOCS "fuzz programs")

# The project's own warnings; third-party headers come in as system includes.
function(tessary_target_defaults target)
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-missing-field-initializers>
    # RapidJSON 1.1's iterator comparisons trip clang's C++20 reversed-operator warning.
    $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:Clang>>:-Wno-ambiguous-reversed-operator>)
endfunction()

# tessary_library(<name> [STATIC|SHARED|OBJECT|INTERFACE] SOURCES ... DEPS ... PRIVATE_DEPS ...
#                 INCLUDES ... PRIVATE_INCLUDES ...)
# Sources include project headers from the repository root ("core/tools/binary_stream.h").
function(tessary_library name)
  cmake_parse_arguments(A "STATIC;SHARED;OBJECT;INTERFACE" ""
                        "SOURCES;DEPS;PRIVATE_DEPS;INCLUDES;PRIVATE_INCLUDES;DEFINES" ${ARGN})
  set(kind STATIC)
  foreach(k SHARED OBJECT INTERFACE)
    if(A_${k})
      set(kind ${k})
    endif()
  endforeach()
  if(kind STREQUAL "INTERFACE")
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${A_INCLUDES})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
    target_compile_definitions(${name} INTERFACE ${A_DEFINES})
    return()
  endif()
  add_library(${name} ${kind} ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${A_INCLUDES})
  if(A_PRIVATE_INCLUDES)
    target_include_directories(${name} PRIVATE ${A_PRIVATE_INCLUDES})
  endif()
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  target_compile_definitions(${name} PUBLIC ${A_DEFINES})
  tessary_target_defaults(${name})
endfunction()

# tessary_program(<name> SOURCES ... DEPS ...): an executable deliverable or helper program.
function(tessary_program name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;INCLUDES;DEFINES" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${A_INCLUDES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_compile_definitions(${name} PRIVATE ${A_DEFINES})
  tessary_target_defaults(${name})
endfunction()

# tessary_test(<name> SOURCES ... DEPS ... [LABELS ...] [TIMEOUT s] [ENV K=V ...] [ARGS ...]
#              [XVFB] [DBUS] [SERIAL] [NO_MAIN])
# One GoogleTest program registered as one ctest test. It runs through testing/tools/run-isolated:
# its own temporary HOME and XDG_RUNTIME_DIR, QT_QPA_PLATFORM=offscreen unless XVFB is given,
# a throwaway session bus with an unlocked keyring when DBUS is given.
function(tessary_test name)
  cmake_parse_arguments(A "XVFB;DBUS;SERIAL;NO_MAIN" "TIMEOUT"
                        "SOURCES;DEPS;LABELS;ENV;ARGS;INCLUDES;DEFINES" ${ARGN})
  add_executable(${name} ${_tessary_skip_in_fuzz} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${A_INCLUDES})
  if(A_NO_MAIN)
    target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    TESSARY_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TESSARY_BINARY_DIR="${PROJECT_BINARY_DIR}"
    TESSARY_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}" ${A_DEFINES})
  tessary_target_defaults(${name})
  set(mode)
  if(A_XVFB)
    list(APPEND mode --xvfb)
  endif()
  if(A_DBUS)
    list(APPEND mode --dbus)
  endif()
  add_test(NAME ${name} COMMAND ${TESSARY_TEST_LAUNCHER} ${mode} -- $<TARGET_FILE:${name}> ${A_ARGS})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}")
  if(A_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${A_ENV}")
  endif()
  if(A_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# tessary_benchmark(<name> SOURCES ... DEPS ...): a Google Benchmark program run by `make bench`.
function(tessary_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;INCLUDES" ${ARGN})
  add_executable(${name} ${_tessary_skip_in_fuzz} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${A_INCLUDES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE TESSARY_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TESSARY_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  tessary_target_defaults(${name})
  set_property(GLOBAL APPEND PROPERTY TESSARY_BENCHMARKS ${name})
endfunction()

# tessary_fuzz(<name> SOURCES ... DEPS ... CORPUS <dir>)
# The source defines LLVMFuzzerTestOneInput. In the normal build it links a replay driver and
# its corpus runs as a ctest test; with TESSARY_FUZZ it is a libFuzzer program for `make fuzz-smoke`.
function(tessary_fuzz name)
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;DEPS;INCLUDES" ${ARGN})
  if(NOT A_CORPUS)
    message(FATAL_ERROR "tessary_fuzz(${name}) needs a CORPUS folder")
  endif()
  get_filename_component(corpus ${A_CORPUS} ABSOLUTE)
  if(TESSARY_FUZZ)
    add_executable(${name} ${A_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/testing/fuzz/replay_main.cpp)
    add_test(NAME ${name} COMMAND ${TESSARY_TEST_LAUNCHER} -- $<TARGET_FILE:${name}> ${corpus})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS fuzz-replay)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${A_INCLUDES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  tessary_target_defaults(${name})
  set_property(GLOBAL APPEND PROPERTY TESSARY_FUZZERS "${name}=${corpus}")
endfunction()

# Lists of benchmark and fuzz programs for the Makefile's bench and fuzz-smoke targets.
function(tessary_finish)
  get_property(benches GLOBAL PROPERTY TESSARY_BENCHMARKS)
  set(lines "")
  foreach(b IN LISTS benches)
    string(APPEND lines "$<TARGET_FILE:${b}>\n")
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/benchmarks.txt CONTENT "${lines}")
  if(benches)
    add_custom_target(benchmarks DEPENDS ${benches})
  else()
    add_custom_target(benchmarks)
  endif()

  get_property(fuzzers GLOBAL PROPERTY TESSARY_FUZZERS)
  set(lines "")
  set(targets "")
  foreach(f IN LISTS fuzzers)
    string(REPLACE "=" ";" pair "${f}")
    list(GET pair 0 t)
    list(GET pair 1 c)
    string(APPEND lines "$<TARGET_FILE:${t}> ${c}\n")
    list(APPEND targets ${t})
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzzers.txt CONTENT "${lines}")
  if(targets)
    add_custom_target(fuzzers DEPENDS ${targets})
  else()
    add_custom_target(fuzzers)
  endif()
endfunction()
