# Cross-build for 64-bit Windows with Debian's mingw-w64 (POSIX threads flavour); the tests
# run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# A Qt built for the target (scripts/build-qt-mingw) is found through CMAKE_PREFIX_PATH; its
# folder is searched like the compiler's own.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# That Qt runs its build tools (moc, rcc) from the build machine's own Qt of the same version.
if(NOT QT_HOST_PATH)
    file(GLOB nuvro_host_qt_tools /usr/lib/*/cmake/Qt6CoreTools)
    if(nuvro_host_qt_tools)
        list(GET nuvro_host_qt_tools 0 nuvro_host_qt_tools)
        get_filename_component(nuvro_host_qt_cmake "${nuvro_host_qt_tools}" DIRECTORY)
        set(QT_HOST_PATH /usr CACHE PATH "Prefix of the build machine's Qt")
        set(QT_HOST_PATH_CMAKE_DIR "${nuvro_host_qt_cmake}" CACHE PATH
            "CMake folder of the build machine's Qt")
    endif()
endif()

find_program(NUVRO_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${NUVRO_WINE}")
