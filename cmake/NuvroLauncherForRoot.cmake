# One more launcher executable, for another installation root, made from any directory.
#
# nuvro_add_launcher (app/) names its sources as app/ sees them. Called from elsewhere, a
# relative source would resolve against the calling directory (or be made absolute there by
# target_sources), so such sources are anchored in app/ here, and the Qt code generators are
# switched on as app/ has them.
# Qt's imported targets are seen only in the directories that look for Qt.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

function(nuvro_add_launcher_for_root target root)
    nuvro_add_launcher(${target} "${root}")
    get_target_property(sources ${target} SOURCES)
    set(anchored)
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<")
            list(APPEND anchored "${source}")
        elseif(NOT IS_ABSOLUTE "${source}")
            list(APPEND anchored "${PROJECT_SOURCE_DIR}/app/${source}")
        else()
            cmake_path(IS_PREFIX CMAKE_CURRENT_SOURCE_DIR "${source}" NORMALIZE here)
            if(here AND NOT EXISTS "${source}")
                cmake_path(RELATIVE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
                set(source "${PROJECT_SOURCE_DIR}/app/${source}")
            endif()
            list(APPEND anchored "${source}")
        endif()
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES ${anchored})
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON AUTOUIC ON)
endfunction()
