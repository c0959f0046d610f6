# Warnings for the project's own code: strict always; fatal in the developers' and CI builds
# (NUVRO_WERROR), not in a packager's, where a newer compiler's new or false warning must not
# stop the build.
function(nuvro_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
    if(NUVRO_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# A GoogleTest executable registered with CTest. RESOURCE_LOCK names what its cases may not
# share with other tests running at the same time.
function(nuvro_add_test name)
    cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    nuvro_warnings(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    set(properties LABELS "${ARG_LABELS}")
    if(ARG_RESOURCE_LOCK)
        list(APPEND properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
    if(CMAKE_CROSSCOMPILING)
        # One run per executable: each start under the emulator costs more than its tests.
        add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
        set_tests_properties(${name} PROPERTIES ${properties})
    else()
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
    endif()
endfunction()

# Gives the GoogleTest cases named (Suite.Case) the label engine_crash beside labels, their own:
# in them a reader dies inside the engine, which is not built with the sanitizers, and a reader
# built with AddressSanitizer then ends with the sanitizer's exit code instead of the signal they
# expect, so the sanitizer build leaves them out. Called once per folder, after the cases'
# executable is registered. (A case renamed without its name here loses the label, and then
# fails in the sanitizer build.)
# nuvro_label_engine_crash_tests(LABELS label... CASES Suite.Case...)
function(nuvro_label_engine_crash_tests)
    cmake_parse_arguments(ARG "" "" "LABELS;CASES" ${ARGN})
    list(APPEND ARG_LABELS engine_crash)
    set(script "")
    foreach(case IN LISTS ARG_CASES)
        string(APPEND script
            "set_tests_properties([==[${case}]==] PROPERTIES LABELS \"${ARG_LABELS}\")\n")
    endforeach()
    # Read by CTest after the discovered cases are added.
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/engine_crash_labels.cmake)
    file(WRITE ${labels_file} "${script}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()

# Stops the configuration when target links forbidden, itself or through any library it links.
# Called once every library target target may link is defined.
function(nuvro_refuse_link target forbidden)
    set(queue ${target})
    set(seen "")
    list(LENGTH queue left)
    while(left GREATER 0)
        list(POP_FRONT queue current)
        if(NOT current IN_LIST seen AND TARGET "${current}")
            list(APPEND seen ${current})
            foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
                get_target_property(libraries ${current} ${property})
                if(NOT libraries)
                    continue()
                endif()
                foreach(library IN LISTS libraries)
                    # A static library's private links are recorded as $<LINK_ONLY:name>.
                    string(REGEX REPLACE "^\\$<LINK_ONLY:([^>]*)>$" "\\1" library "${library}")
                    if(library STREQUAL forbidden)
                        message(FATAL_ERROR
                            "${target} must not link ${forbidden} (linked by ${current})")
                    endif()
                    list(APPEND queue ${library})
                endforeach()
            endforeach()
        endif()
        list(LENGTH queue left)
    endwhile()
endfunction()

# A launcher executable whose data and program folders hang below root (app/ makes the
# window library it links).
function(nuvro_add_launcher target root)
    add_executable(${target} WIN32 ${PROJECT_SOURCE_DIR}/app/main.cpp)
    if(WIN32)
        # The resources: the icon (found through the include path) and the version information.
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/app/nuvro.rc)
        target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/app
                                                     ${PROJECT_BINARY_DIR}/app)
    endif()
    nuvro_warnings(${target})
    # A Windows root such as C:\Nuvro\ ends in a backslash: escape it for the C string.
    string(REPLACE "\\" "\\\\" root_literal "${root}")
    target_compile_definitions(${target} PRIVATE "NUVRO_ROOT=\"${root_literal}\"")
    target_link_libraries(${target} PRIVATE launcher_window)
    # The launcher never loads the Firebird client: its company readers alone do, so that a
    # database that crashes or hangs the engine takes only a reader with it.
    nuvro_refuse_link(${target} firebird)
    # Its company reader goes beside it, where it looks first.
    add_dependencies(${target} nuvro-company-reader)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:nuvro-company-reader>
                $<TARGET_FILE_DIR:${target}>)
endfunction()

# A libFuzzer target, built only when NUVRO_FUZZ is on.
function(nuvro_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT NUVRO_FUZZ)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    nuvro_warnings(${name})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()
