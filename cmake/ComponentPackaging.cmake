# Packages by install component: "viewer" (everything installed without a component of its own),
# and the host library's "host" (the shared library) and "hostdev" (what building a host needs),
# cmake/SorvHelpHostPackage.cmake. On Debian each becomes a package, as Debian splits a library:
# sorvhelp, libsorvhelp-host1 and libsorvhelp-host-dev. On Windows one ZIP archive holds the three,
# as a redistributable for a host program ("redist", what it ships; "sdk", what it builds with),
# and the component "debug" (the unstripped binaries and their maps) makes an archive of its own.
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_COMPONENTS_ALL viewer host hostdev debug)
    set(CPACK_COMPONENT_VIEWER_GROUP package)
    set(CPACK_COMPONENT_HOST_GROUP package)
    set(CPACK_COMPONENT_HOSTDEV_GROUP package)
    set(CPACK_COMPONENT_DEBUG_GROUP debug)
    set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-windows-x64)
    set(CPACK_ARCHIVE_PACKAGE_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
    set(CPACK_ARCHIVE_DEBUG_FILE_NAME ${CPACK_PACKAGE_FILE_NAME}-debug)
    return()
endif()

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL viewer)
set(CPACK_DEBIAN_VIEWER_PACKAGE_NAME ${CPACK_PACKAGE_NAME})
# A program for the X Window System: the viewer needs X11 for its window's bounds and staying on
# top. The engine's sandbox needs bubblewrap and xdg-dbus-proxy, which no library pulls in; the
# libraries' packages are found from the binaries.
set(CPACK_DEBIAN_VIEWER_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_VIEWER_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy")
# Each description's first line is its package's summary; CPack adds no summary of its own, as the
# project sets none.
set(CPACK_DEBIAN_VIEWER_DESCRIPTION "\
help viewer of the music-notation program Sorvanta 3.4
SorvHelp shows the manual of Sorvanta 3.4 in one always-on-top window, in
French or English, from the copy installed with the program or from the
maker's web site. The host program starts it and drives it through small
files in its data folder, and sorvhelpctl does the same from a shell. The
package also holds a sample manual.")

if(NOT TARGET sorvhelp_host_shared)
    return()
endif()
list(APPEND CPACK_COMPONENTS_ALL host hostdev)
set(SORVHELP_HOST_RUNTIME_PACKAGE libsorvhelp-host1)
set(CPACK_DEBIAN_HOST_PACKAGE_NAME ${SORVHELP_HOST_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_HOST_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_HOSTDEV_PACKAGE_NAME libsorvhelp-host-dev)
set(CPACK_DEBIAN_HOSTDEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_HOSTDEV_PACKAGE_DEPENDS "${SORVHELP_HOST_RUNTIME_PACKAGE} (= ${PROJECT_VERSION})")
# The shlibs file makes a host program's package depend on the runtime package; the trigger renews
# the system's linker cache. (CPack makes a shlibs file for all packages or none.)
set(SORVHELP_HOST_SHLIBS ${PROJECT_BINARY_DIR}/debian-host/shlibs)
file(WRITE ${SORVHELP_HOST_SHLIBS}
     "libsorvhelp-host 1 ${SORVHELP_HOST_RUNTIME_PACKAGE} (>= ${PROJECT_VERSION})\n")
# The symbols file tells dpkg-shlibdeps which version brought each symbol a host uses.
set(CPACK_DEBIAN_HOST_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/triggers ${CMAKE_CURRENT_LIST_DIR}/debian/symbols
    ${SORVHELP_HOST_SHLIBS})
# The trigger makes CPack's ldconfig calls redundant: they are taken out. CPack has no field for
# Multi-Arch, which the same step adds.
list(APPEND CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianLibraryScripts.cmake)
set(CPACK_DEBIAN_HOST_DESCRIPTION "\
library to drive the SorvHelp viewer from a host program
This package holds the shared library libsorvhelp-host.so.1, which a host
program of the SorvHelp help viewer links to show a page of its manual,
close the viewer, ask whether one runs, and write the two folders the viewer
reads at its start.")
set(CPACK_DEBIAN_HOSTDEV_DESCRIPTION "\
development files of the SorvHelp viewer's host library
This package holds what building a host program of the SorvHelp help viewer
needs: the C interface sorvhelp_host.h with its C++ layer sorvhelp_host.hpp,
the link to libsorvhelp-host.so.1, a CMake package (SorvHelpHost) and a
pkg-config file (sorvhelp-host), the interface's manual page, a guide, and
example hosts in C, C++ and Python.")
