# The Debian package, made by CPack: `cpack -G DEB` in the build folder (scripts/package makes
# it from a clean release build).

set(CPACK_PACKAGE_NAME ${NUVRO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Nuvro")
set(CPACK_PACKAGE_CONTACT "${NUVRO_PACKAGE_MAINTAINER}")
# The package holds the tree the build was configured for, so that the paths compiled into the
# launcher (the company reader's folder) are where the package puts the files.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(STATUS "The Debian package installs below ${CMAKE_INSTALL_PREFIX}; configure with "
                   "-DCMAKE_INSTALL_PREFIX=/usr for the distribution's layout (scripts/package does)")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "company chooser for the Nuvro business application")
# Wrapped as it is shown in the extended description.
set(CPACK_PACKAGE_DESCRIPTION "\
The Nuvro launcher is the small window in front of the Nuvro business
application. It lists every company whose Firebird database sits in the
data folder /opt/Nuvro/Dados/, by trade name and formatted CPF or CNPJ.
The user picks one, and the launcher starts the business application in
/opt/Nuvro/Windows/ for that company.

The package also holds nuvro-settings, which writes the database
credentials for all users of the machine or for one user, and the
launcher's company reader.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NUVRO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the programs link (Qt, the C++ runtime) come from dpkg-shlibdeps; what is only
# loaded at run time is named here:
#   libfbclient2             the Firebird client, opened when the first database is read;
#   firebird3.0-server-core  the embedded engine, which the client needs to open a local path
#                            (the launcher opens nothing else); a local Firebird server would do
#                            too, but Debian's server package depends on this one as well, so no
#                            working set-up is without it;
#   qt6-qpa-plugins          Qt's platform plugins (X11 and Wayland), without which no window
#                            can be shown; libqt6gui6 only recommends them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfbclient2, firebird3.0-server-core, qt6-qpa-plugins")
# Where the company files are shared, a Firebird server owns them and the launcher reaches
# them through it (nuvro-launcher(1), "WITH A FIREBIRD SERVER").
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-server")

include(CPack)
