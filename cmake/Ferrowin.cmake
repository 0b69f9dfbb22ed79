# Precompiled headers: each target parses the headers most of its units
# include once, instead of once per unit (the sanitized test build spends
# about half of each unit's time parsing headers). On by default with clang;
# gcc's precompiled headers are large and gain little.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(pch_default ON)
else()
    set(pch_default OFF)
endif()
option(FERROWIN_PCH "Precompile the headers that most units of a target include" ${pch_default})
if(FERROWIN_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Lets ccache reuse units compiled against a rebuilt, unchanged header.
    add_compile_options(-Xclang -fno-pch-timestamp)
endif()

# Standard headers that nearly every unit includes.
set(FERROWIN_PCH_STD
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <functional> <map> <memory> <mutex>
    <optional> <set> <span> <sstream> <string> <string_view> <unordered_map> <utility> <variant> <vector>)

# ferrowin_precompile(<target> [<header>...])
# Precompiles the standard headers above and the given ones for the target.
# Units that set up the standard library their own way (debug containers) or
# include themselves once per SIMD target keep to their own includes.
function(ferrowin_precompile target)
    if(NOT FERROWIN_PCH)
        return()
    endif()
    # Project headers are named from the source root, as units include them.
    set(headers ${FERROWIN_PCH_STD})
    foreach(header ${ARGN})
        if(header MATCHES "^<")
            list(APPEND headers ${header})
        else()
            list(APPEND headers "\"${header}\"")
        endif()
    endforeach()
    target_precompile_headers(${target} PRIVATE ${headers})
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
        file(STRINGS ${source} special REGEX "foreach_target|_GLIBCXX_DEBUG" LIMIT_COUNT 1)
        if(special)
            set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
endfunction()

# ferrowin_library(<folder> [DEPS <targets>...] [PCH <headers>...])
# One static library per source folder, named ferrowin_<folder>. Its sources are
# every .cpp/.c file directly in the folder; headers sit beside them. PCH: the
# folder's own headers that most of its units include (see ferrowin_precompile).
function(ferrowin_library folder)
    cmake_parse_arguments(ARG "" "" "DEPS;PCH" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    if(NOT sources)
        set(stub ${CMAKE_BINARY_DIR}/generated/${folder}_empty.cpp)
        if(NOT EXISTS ${stub})
            file(WRITE ${stub} "// ${folder} has no sources yet.\n")
        endif()
        set(sources ${stub})
    endif()
    add_library(ferrowin_${folder} STATIC ${sources})
    target_include_directories(ferrowin_${folder} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(ferrowin_${folder} PUBLIC ${ARG_DEPS})
    ferrowin_precompile(ferrowin_${folder} ${ARG_PCH})
endfunction()

# ferrowin_tests(<folder> [THREADS] [WINDOWS] [SHARDS <n>] [DEPS <targets>...] [PCH <headers>...])
# One GoogleTest binary per test folder, which CTest runs as <n> processes
# (default 2), each with a share of the tests, side by side; they are labelled
# with the folder name ("<folder>_threads" with THREADS, which `make tsan`
# runs). A process per test would spend more time starting than testing. The
# shared main deals the tests out among the shares by what they cost
# (tests/support/TestShares.h, tests/support/test-costs.txt).
# The shared main in tests/support sets up each test process's environment,
# stops a test that runs longer than its limit (300 s, a window test 900 s),
# and records the share's run in test-records/<test name> of the build folder,
# from which `make test` names the skipped tests and a test a share ended in
# (scripts/test-summary.sh).
# WINDOWS: the binary opens windows: each share has its own Xvfb and one GTK
# start-up, and the shares (the long ones) start before the others; the
# address sanitizer's strict string checks are off (tests/support/TestMain.cpp).
# PLAIN: the binary is built without the sanitizers and runs on the program's
# allocator, as the program does (a sanitizer's allocator would stand in for
# it); it compiles the shared main's sources itself and links no library of
# the project (DEPS: sources of the project it tests).
function(ferrowin_tests folder)
    cmake_parse_arguments(ARG "THREADS;WINDOWS;PLAIN" "SHARDS" "DEPS;PCH" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(ARG_PLAIN)
        set(support ${CMAKE_SOURCE_DIR}/tests/support)
        add_executable(test_${folder} ${sources} ${ARG_DEPS} ${support}/TestMain.cpp ${support}/TestShares.cpp
                       ${support}/TestWatch.cpp)
        # Linked as the program is, by the same linker, without the
        # sanitizers.
        set(plain_link "")
        if(FERROWIN_HAVE_LLD)
            set(plain_link -fuse-ld=lld)
        endif()
        set_target_properties(test_${folder} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-O2" LINK_OPTIONS "${plain_link}")
        target_compile_definitions(test_${folder} PRIVATE FERROWIN_JEMALLOC
            FERROWIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" FERROWIN_BINARY_DIR="${CMAKE_BINARY_DIR}")
        target_link_libraries(test_${folder} PRIVATE PkgConfig::JEMALLOC GTest::gtest Threads::Threads)
    else()
        add_executable(test_${folder} ${sources})
        # Whole-archive so that the shared main and sanitizer defaults are linked.
        target_link_libraries(test_${folder} PRIVATE
            "$<LINK_LIBRARY:WHOLE_ARCHIVE,ferrowin_test_support>" ${ARG_DEPS} GTest::gtest GTest::gmock)
    endif()
    if(ARG_WINDOWS)
        target_sources(test_${folder} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/window/WindowTests.cpp)
    endif()
    if(NOT ARG_PLAIN)
        ferrowin_precompile(test_${folder} <gtest/gtest.h> ${ARG_PCH})
    endif()
    set(label ${folder})
    if(ARG_THREADS)
        set(label ${folder}_threads)
    endif()
    if(NOT ARG_SHARDS)
        set(ARG_SHARDS 2)
    endif()
    # The long shares start first (a clean build has no timings yet).
    set(cost 100)
    # A test that runs longer is stopped with its share. An engine test keeps
    # the limit it had as a CTest entry of its own; the longest window tests
    # (a user's whole road through the program) take minutes on a loaded
    # machine.
    set(limit 300)
    if(ARG_WINDOWS)
        set(cost 1000)
        set(limit 900)
    endif()
    set(records ${CMAKE_BINARY_DIR}/test-records)
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(shard RANGE ${last})
        set(name test_${folder})
        if(ARG_SHARDS GREATER 1)
            set(name test_${folder}_${shard})
        endif()
        add_test(NAME ${name} COMMAND test_${folder})
        set_tests_properties(${name} PROPERTIES TIMEOUT 1800 LABELS ${label} COST ${cost} ENVIRONMENT
            "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard};FERROWIN_TEST_TIMEOUT=${limit};FERROWIN_TEST_RECORD=${records}/${name}")
    endforeach()
endfunction()
