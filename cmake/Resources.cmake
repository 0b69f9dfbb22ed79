# Files the program loads at run time are copied into resources/ beside the binary.
set(FERROWIN_RESOURCE_DIR ${CMAKE_BINARY_DIR}/resources)
set(FERROWIN_UI_FONT_SOURCE /usr/share/fonts/truetype/inter-vf/Inter.var.ttf)
set(FERROWIN_UI_FONT ${FERROWIN_RESOURCE_DIR}/Inter-VariableFont_slnt,wght.ttf)

file(GLOB_RECURSE repo_resources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*)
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

add_custom_target(ferrowin_resources ALL DEPENDS ${FERROWIN_UI_FONT} ${copied_resources})
