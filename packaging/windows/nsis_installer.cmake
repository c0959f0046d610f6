# The Windows installer, made by CPack with NSIS (makensis from Debian's nsis): it installs the
# shipped folder into Program Files, adds a Start menu shortcut with the program icon and an
# uninstaller, and runs silently with /S.

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME ${NUVRO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Nuvro")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "company chooser for the Nuvro business application")
set(CPACK_PACKAGE_FILE_NAME ${NUVRO_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Nuvro Launcher")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Nuvro Launcher")
set(CPACK_STRIP_FILES ON)

# A 64-bit installer (NSIS 3's amd64 stubs): the programs are 64-bit, and the installer then runs
# where only 64-bit Windows programs can (Wine without its 32-bit part).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME "Nuvro Launcher")
set(CPACK_NSIS_PACKAGE_NAME "Nuvro Launcher")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/app/pictures/nuvro.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/app/pictures/nuvro.ico)
# The icon of the entry in the list of installed programs.
set(CPACK_NSIS_INSTALLED_ICON_NAME nuvro-launcher.exe)
# The programs sit at the top of the folder, not in bin\. The shortcut takes the program's own
# icon (its first icon resource).
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_PACKAGE_EXECUTABLES nuvro-launcher "Nuvro")
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)

include(CPack)
