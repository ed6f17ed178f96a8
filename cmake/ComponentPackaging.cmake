# Packages by install component: "viewer" (everything installed without a component of its own)
# and "host" (the host library's files, cmake/SorvHelpHostPackage.cmake). On Debian each becomes
# a package, sorvhelp and libsorvhelp-host-dev. On Windows one ZIP archive holds both, as a
# redistributable for a host program ("redist", what it ships; "sdk", what it builds with), and
# the component "debug" (the unstripped binaries and their maps) makes an archive of its own.
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_COMPONENTS_ALL viewer host debug)
    set(CPACK_COMPONENT_VIEWER_GROUP package)
    set(CPACK_COMPONENT_HOST_GROUP package)
    set(CPACK_COMPONENT_DEBUG_GROUP debug)
    set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-windows-x64)
    set(CPACK_ARCHIVE_PACKAGE_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
    set(CPACK_ARCHIVE_DEBUG_FILE_NAME ${CPACK_PACKAGE_FILE_NAME}-debug)
    return()
endif()

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL viewer)
if(TARGET sorvhelp_host_shared)
    list(APPEND CPACK_COMPONENTS_ALL host)
endif()
set(CPACK_DEBIAN_VIEWER_PACKAGE_NAME ${CPACK_PACKAGE_NAME})
set(CPACK_DEBIAN_HOST_PACKAGE_NAME libsorvhelp-host-dev)
set(CPACK_DEBIAN_HOST_PACKAGE_SECTION libdevel)
# The shlibs file lets a host program's package depend on this one; the trigger renews the
# system's linker cache. (CPack makes a shlibs file for all packages or none.)
set(SORVHELP_HOST_SHLIBS ${PROJECT_BINARY_DIR}/debian-host/shlibs)
file(WRITE ${SORVHELP_HOST_SHLIBS}
     "libsorvhelp-host 1 ${CPACK_DEBIAN_HOST_PACKAGE_NAME} (>= ${PROJECT_VERSION})\n")
set(CPACK_DEBIAN_HOST_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/triggers ${SORVHELP_HOST_SHLIBS})
# CPack puts the project's summary line first; this is the extended description.
set(CPACK_DEBIAN_HOST_DESCRIPTION
    "This package holds the viewer's host library, which a host program links to
drive the viewer: show a page, close the viewer, ask whether one runs, and
write the two folders the viewer reads. A C interface (sorvhelp_host.h) with a
C++ layer (sorvhelp_host.hpp), the shared library libsorvhelp-host.so.1, a
CMake package (SorvHelpHost) and a pkg-config file (sorvhelp-host).")
