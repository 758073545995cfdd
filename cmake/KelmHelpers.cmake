include(GNUInstallDirs)

# kelm_add_library(name [SHARED] SOURCES ... [DEPS ...])
#   A library of the system; DEPS are linked publicly. Static by default.
#   SHARED is for the platform libraries that hold process state (windows,
#   queues, the clock, ink, dialogs, download settings): a host, the control
#   module and the tests then share one instance of that state. A shared
#   library exports what its headers declare and keeps the static libraries
#   it links (the COM layer's per-module object count above all) to itself.
#   It finds its shared neighbours beside itself once installed.
function(kelm_add_library name)
  cmake_parse_arguments(ARG "SHARED" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
    # Calls within the library bind inside it, as in a static link.
    target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,-Bsymbolic-functions)
    # Sanitizer runtimes come with the executable under clang, so only a
    # plain build can insist on a complete link.
    if(NOT KELM_SANITIZE AND NOT KELM_FUZZ)
      target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
    set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# kelm_add_test_executable(name SOURCES ... [DEPS ...])
#   A GoogleTest executable, with the tests' data folder named to it.
function(kelm_add_test_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE KELM_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
endfunction()

# kelm_add_test(name SOURCES ... [DEPS ...] [LABELS ...] [TIMEOUT seconds])
#   One GoogleTest executable; every TEST becomes its own CTest entry.
#   Tests labelled "threads" also run under ThreadSanitizer in CI.
function(kelm_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  kelm_add_test_executable(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
  if("threads" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY KELM_THREAD_TESTS ${name})
  endif()
endfunction()

# kelm_add_bench(name SOURCES ... [DEPS ...])
function(kelm_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# kelm_add_fuzzer(name SOURCES ... [DEPS ...] [CORPUS dir]
#                  [MAX_LEN bytes] [TIMEOUT seconds] [RSS_LIMIT_MB mb] [RUNS n])
#   A libFuzzer target; CI runs it over its seed corpus and then RUNS new inputs
#   (default 20000). An input that takes longer than TIMEOUT seconds (default 10)
#   or grows the process past RSS_LIMIT_MB (default 1024; also the limit of one
#   allocation) is reported like a crash. MAX_LEN (default 65536) is the largest
#   input; a target that sets it is given inputs of any length up to it from the
#   start, rather than lengths grown step by step.
function(kelm_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS;MAX_LEN;TIMEOUT;RSS_LIMIT_MB;RUNS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY KELM_FUZZERS
    "${name}|${ARG_CORPUS}|${ARG_MAX_LEN}|${ARG_TIMEOUT}|${ARG_RSS_LIMIT_MB}|${ARG_RUNS}")
endfunction()

# Adds every folder below the current one that has a CMakeLists.txt (tests/,
# bench/, fuzz/, tools/): each area keeps its own list, so areas never edit a
# shared file to join the build.
macro(kelm_add_all_below)
  file(GLOB_RECURSE _kelm_lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT _kelm_lists)
  foreach(_kelm_list ${_kelm_lists})
    get_filename_component(_kelm_dir ${_kelm_list} DIRECTORY)
    add_subdirectory(${_kelm_dir})
  endforeach()
endmacro()

# The sanitizers' options for programs on GTK, Pango and fontconfig: what of
# those libraries' allocations and calls is not ours to report
# (tests/*-libraries.supp). Allocations record their whole stack, through
# libraries built without frame pointers too: the leak list names functions
# deep in those libraries, and a leak of ours made in a callback shows both
# our code and the library that called it.
set(KELM_LSAN_OPTIONS
  "suppressions=${PROJECT_SOURCE_DIR}/tests/lsan-libraries.supp:fast_unwind_on_malloc=0:print_suppressions=0")
set(KELM_TSAN_OPTIONS "suppressions=${PROJECT_SOURCE_DIR}/tests/tsan-libraries.supp")

# kelm_use_library_suppressions(target)
#   A program that draws text or uses GTK, run outside the display tests'
#   environment (a test, a fuzzer), gets the options above compiled in.
function(kelm_use_library_suppressions target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/LibrarySuppressions.cpp)
  target_compile_definitions(${target} PRIVATE KELM_LSAN_OPTIONS="${KELM_LSAN_OPTIONS}"
    KELM_TSAN_OPTIONS="${KELM_TSAN_OPTIONS}")
endfunction()

# kelm_add_display_test(name SOURCES ... [DEPS ...] [LABELS ...] [TIMEOUT seconds])
#   A GoogleTest executable that needs a display: one CTest entry that starts
#   its own X server (xvfb-run -a) and carries the "display" label. GTK talks
#   X11 there and draws with Cairo, without GL; display tests take turns, since
#   parallel xvfb-run -a calls may race for a display number. A GLib warning
#   or critical ends the test (G_DEBUG=fatal-warnings), in the test and in
#   the programs it starts: what a person would see printed fails it. The
#   sanitizers take the libraries' lists (KELM_LSAN_OPTIONS, KELM_TSAN_OPTIONS).
function(kelm_add_display_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  kelm_add_test_executable(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS})
  kelm_add_display_run(${name} TARGET ${name} TIMEOUT ${ARG_TIMEOUT} LABELS ${ARG_LABELS})
endfunction()

# kelm_add_display_run(name TARGET executable [SCREEN WxHxDepth] [ENVIRONMENT VAR=value ...] [LABELS ...]
#                      [TIMEOUT seconds])
#   A CTest entry for a display test's executable, on a server of its own as
#   above (a 1280x1024x24 screen unless SCREEN says otherwise), with more
#   environment: the same tests on a screen scaled by GDK_SCALE=2, say.
function(kelm_add_display_run name)
  cmake_parse_arguments(ARG "" "TARGET;TIMEOUT;SCREEN" "ENVIRONMENT;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(NOT ARG_SCREEN)
    set(ARG_SCREEN 1280x1024x24)
  endif()
  # -noreset: by default the server resets when its last client leaves, and a
  # test that connects in that moment (one after a host process ended) is refused.
  add_test(NAME ${name}
    COMMAND xvfb-run -a -s "-screen 0 ${ARG_SCREEN} -nolisten tcp -noreset" $<TARGET_FILE:${ARG_TARGET}>)
  set(environment G_DEBUG=fatal-warnings GDK_BACKEND=x11 GDK_DEBUG=gl-disable GSK_RENDERER=cairo GTK_A11Y=none
    NO_AT_BRIDGE=1 G_SLICE=always-malloc
    LSAN_OPTIONS=${KELM_LSAN_OPTIONS} TSAN_OPTIONS=halt_on_error=1:${KELM_TSAN_OPTIONS}
    ${ARG_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "display;${ARG_LABELS}"
    RESOURCE_LOCK xvfb
    ENVIRONMENT "${environment}")
  if("threads" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY KELM_THREAD_TESTS ${ARG_TARGET})
  endif()
endfunction()
