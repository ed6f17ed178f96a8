# Installs the host library in two components, as Debian splits a library: "host", what a host
# program needs to run (the shared library libsorvhelp-host.so.1), and "hostdev", what building one
# needs (the headers, the link libsorvhelp-host.so, a CMake package, find_package(SorvHelpHost)
# giving SorvHelp::host, a pkg-config file, sorvhelp-host, the interface's manual page, its guide
# and the examples). Nothing of the viewer's is in either.
include(CMakePackageConfigHelpers)

set(SORVHELP_HOST_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/SorvHelpHost)
set(SORVHELP_HOST_PACKAGE_DIR ${PROJECT_BINARY_DIR}/SorvHelpHost)

install(TARGETS sorvhelp_host_shared EXPORT SorvHelpHostTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT host
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT host NAMELINK_COMPONENT hostdev
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT hostdev)
install(FILES ${PROJECT_SOURCE_DIR}/host/include/sorvhelp_host.h
              ${PROJECT_SOURCE_DIR}/host/include/sorvhelp_host.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT hostdev)
if(WIN32)
    install(FILES ${PROJECT_SOURCE_DIR}/host/sorvhelp_host.def
            DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT hostdev)
else()
    set(SORVHELP_HOST_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/libsorvhelp-host-dev)
    install(FILES ${PROJECT_SOURCE_DIR}/docs/host-library.md DESTINATION ${SORVHELP_HOST_DOC_DIR}
            COMPONENT hostdev)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/c ${PROJECT_SOURCE_DIR}/examples/cxx
                      ${PROJECT_SOURCE_DIR}/examples/python
            DESTINATION ${SORVHELP_HOST_DOC_DIR}/examples COMPONENT hostdev)
endif()

install(EXPORT SorvHelpHostTargets NAMESPACE SorvHelp:: DESTINATION ${SORVHELP_HOST_CMAKE_DIR}
        COMPONENT hostdev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/SorvHelpHostConfig.cmake.in
    ${SORVHELP_HOST_PACKAGE_DIR}/SorvHelpHostConfig.cmake
    INSTALL_DESTINATION ${SORVHELP_HOST_CMAKE_DIR})
write_basic_package_version_file(${SORVHELP_HOST_PACKAGE_DIR}/SorvHelpHostConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${SORVHELP_HOST_PACKAGE_DIR}/SorvHelpHostConfig.cmake
              ${SORVHELP_HOST_PACKAGE_DIR}/SorvHelpHostConfigVersion.cmake
        DESTINATION ${SORVHELP_HOST_CMAKE_DIR} COMPONENT hostdev)
# The same package for the build tree: CMAKE_PREFIX_PATH=<build>/SorvHelpHost.
export(EXPORT SorvHelpHostTargets NAMESPACE SorvHelp::
       FILE ${SORVHELP_HOST_PACKAGE_DIR}/SorvHelpHostTargets.cmake)

get_target_property(SORVHELP_HOST_LINK_NAME sorvhelp_host_shared OUTPUT_NAME)
if(WIN32)
    # The SDK is unpacked anywhere: the prefix is found from the file's own place.
    file(RELATIVE_PATH SORVHELP_HOST_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
         ${CMAKE_INSTALL_PREFIX})
    set(SORVHELP_HOST_PC_PREFIX "\${pcfiledir}/${SORVHELP_HOST_PC_PREFIX}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/sorvhelp-host.pc.in
                   ${SORVHELP_HOST_PACKAGE_DIR}/sorvhelp-host.pc @ONLY)
    install(FILES ${SORVHELP_HOST_PACKAGE_DIR}/sorvhelp-host.pc
            DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT hostdev)
else()
    # The prefix the files are installed to, as Debian's own files say (prefix=/usr), so that
    # pkg-config leaves the system's folders out of the flags; it is known at install time only,
    # as the packages are made from a build for another prefix.
    set(SORVHELP_HOST_PC_PREFIX "@SORVHELP_HOST_PC_PREFIX@")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/sorvhelp-host.pc.in
                   ${SORVHELP_HOST_PACKAGE_DIR}/sorvhelp-host.pc.in @ONLY)
    install(CODE "
        set(SORVHELP_HOST_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
        configure_file(${SORVHELP_HOST_PACKAGE_DIR}/sorvhelp-host.pc.in
                       ${SORVHELP_HOST_PACKAGE_DIR}/installed/sorvhelp-host.pc @ONLY)
        file(INSTALL ${SORVHELP_HOST_PACKAGE_DIR}/installed/sorvhelp-host.pc
             DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")"
        COMPONENT hostdev)
endif()
