# Warnings for the project's own code: strict always; fatal in the developers' and CI builds
# (NUVRO_WERROR), not in a packager's, where a newer compiler's new or false warning must not
# stop the build.
function(nuvro_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
    if(NUVRO_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# A GoogleTest executable registered with CTest.
function(nuvro_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    nuvro_warnings(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    if(CMAKE_CROSSCOMPILING)
        # One run per executable: each start under the emulator costs more than its tests.
        add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    else()
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${ARG_LABELS}")
    endif()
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
