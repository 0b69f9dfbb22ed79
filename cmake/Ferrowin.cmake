# ferrowin_library(<folder> [DEPS <targets>...])
# One static library per source folder, named ferrowin_<folder>. Its sources are
# every .cpp/.c file directly in the folder; headers sit beside them.
function(ferrowin_library folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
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
endfunction()

# ferrowin_tests(<folder> [THREADS] [WINDOWS] [DEPS <targets>...])
# One GoogleTest binary per test folder, discovered into CTest and labelled
# with the folder name ("<folder>_threads" with THREADS, which `make tsan` runs).
# The shared main in tests/support sets up each test process's environment.
# WINDOWS: the binary opens windows, so CTest runs it as one process that
# shares one Xvfb (and one GTK start-up) between all its tests, instead of a
# process and an X server per test.
function(ferrowin_tests folder)
    cmake_parse_arguments(ARG "THREADS;WINDOWS" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_executable(test_${folder} ${sources})
    # Whole-archive so that the shared main and sanitizer defaults are linked.
    target_link_libraries(test_${folder} PRIVATE
        "$<LINK_LIBRARY:WHOLE_ARCHIVE,ferrowin_test_support>" ${ARG_DEPS} GTest::gtest GTest::gmock)
    set(label ${folder})
    if(ARG_THREADS)
        set(label ${folder}_threads)
    endif()
    if(ARG_WINDOWS)
        add_test(NAME test_${folder} COMMAND test_${folder})
        set_tests_properties(test_${folder} PROPERTIES TIMEOUT 1800 LABELS ${label})
        return()
    endif()
    gtest_discover_tests(test_${folder}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300 LABELS ${label})
endfunction()
