# Files the program loads at run time are copied into resources/ beside the binary.
set(FERROWIN_RESOURCE_DIR ${CMAKE_BINARY_DIR}/resources)
set(FERROWIN_UI_FONT_SOURCE /usr/share/fonts/truetype/inter-vf/Inter.var.ttf)
set(FERROWIN_UI_FONT ${FERROWIN_RESOURCE_DIR}/Inter-VariableFont_slnt,wght.ttf)

file(GLOB_RECURSE repo_resources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*)
# The device description sources are packed below, never copied as text.
list(FILTER repo_resources EXCLUDE REGEX "/resources/device-src/")
set(copied_resources)
foreach(res ${repo_resources})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/resources ${res})
    add_custom_command(OUTPUT ${FERROWIN_RESOURCE_DIR}/${rel}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${res} ${FERROWIN_RESOURCE_DIR}/${rel}
        DEPENDS ${res} VERBATIM)
    list(APPEND copied_resources ${FERROWIN_RESOURCE_DIR}/${rel})
endforeach()

add_custom_command(OUTPUT ${FERROWIN_UI_FONT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${FERROWIN_RESOURCE_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${FERROWIN_UI_FONT_SOURCE} ${FERROWIN_UI_FONT}
    DEPENDS ${FERROWIN_UI_FONT_SOURCE} VERBATIM)

# Text resources of the device description: compressed and scrambled.
add_executable(pack_resource ${CMAKE_SOURCE_DIR}/tools/pack_resource/pack_resource.cpp)
target_link_libraries(pack_resource PRIVATE ferrowin_core)
file(GLOB device_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/device-src/*)
foreach(src ${device_sources})
    get_filename_component(name ${src} NAME)
    add_custom_command(OUTPUT ${FERROWIN_RESOURCE_DIR}/${name}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${FERROWIN_RESOURCE_DIR}
        COMMAND pack_resource ${src} ${FERROWIN_RESOURCE_DIR}/${name}
        DEPENDS ${src} pack_resource VERBATIM)
    list(APPEND copied_resources ${FERROWIN_RESOURCE_DIR}/${name})
endforeach()

# The manual that Help > Manual opens: the guide's text laid out as a PDF.
add_executable(make_manual ${CMAKE_SOURCE_DIR}/tools/make_manual/make_manual.cpp)
target_include_directories(make_manual PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(make_manual PRIVATE PkgConfig::PANGOCAIRO PkgConfig::CAIRO)
# A build step, not code under test: built without the sanitizers, whose
# ThreadSanitizer reports races inside fontconfig's own threads.
target_compile_options(make_manual PRIVATE -fno-sanitize=all)
target_link_options(make_manual PRIVATE -fno-sanitize=all)
set(FERROWIN_MANUAL ${FERROWIN_RESOURCE_DIR}/Ferrowin.pdf)
add_custom_command(OUTPUT ${FERROWIN_MANUAL}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${FERROWIN_RESOURCE_DIR}
    COMMAND make_manual ${CMAKE_SOURCE_DIR}/doc/manual.txt ${FERROWIN_MANUAL}
    DEPENDS ${CMAKE_SOURCE_DIR}/doc/manual.txt make_manual VERBATIM)

add_custom_target(ferrowin_resources ALL DEPENDS ${FERROWIN_UI_FONT} ${copied_resources} ${FERROWIN_MANUAL})
