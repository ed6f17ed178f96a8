# Installs the host library as a package of its own, in the install component "host": the shared
# library, its headers, a CMake package (find_package(SorvHelpHost) gives SorvHelp::host) and a
# pkg-config file (sorvhelp-host). Nothing of the viewer's is in that component.
include(CMakePackageConfigHelpers)

set(SORVHELP_HOST_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/SorvHelpHost)
set(SORVHELP_HOST_PACKAGE_DIR ${PROJECT_BINARY_DIR}/SorvHelpHost)

install(TARGETS sorvhelp_host_shared EXPORT SorvHelpHostTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT host
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT host
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT host)
install(FILES ${PROJECT_SOURCE_DIR}/host/include/sorvhelp_host.h
              ${PROJECT_SOURCE_DIR}/host/include/sorvhelp_host.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT host)
if(WIN32)
    install(FILES ${PROJECT_SOURCE_DIR}/host/sorvhelp_host.def
            DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT host)
endif()

install(EXPORT SorvHelpHostTargets NAMESPACE SorvHelp:: DESTINATION ${SORVHELP_HOST_CMAKE_DIR}
        COMPONENT host)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/SorvHelpHostConfig.cmake.in
    ${SORVHELP_HOST_PACKAGE_DIR}/SorvHelpHostConfig.cmake
    INSTALL_DESTINATION ${SORVHELP_HOST_CMAKE_DIR})
write_basic_package_version_file(${SORVHELP_HOST_PACKAGE_DIR}/SorvHelpHostConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${SORVHELP_HOST_PACKAGE_DIR}/SorvHelpHostConfig.cmake
              ${SORVHELP_HOST_PACKAGE_DIR}/SorvHelpHostConfigVersion.cmake
        DESTINATION ${SORVHELP_HOST_CMAKE_DIR} COMPONENT host)
# The same package for the build tree: CMAKE_PREFIX_PATH=<build>/SorvHelpHost.
export(EXPORT SorvHelpHostTargets NAMESPACE SorvHelp::
       FILE ${SORVHELP_HOST_PACKAGE_DIR}/SorvHelpHostTargets.cmake)

# The prefix is found from the file's own place, so the installed tree can be moved.
get_target_property(SORVHELP_HOST_LINK_NAME sorvhelp_host_shared OUTPUT_NAME)
file(RELATIVE_PATH SORVHELP_HOST_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
configure_file(${PROJECT_SOURCE_DIR}/cmake/sorvhelp-host.pc.in
               ${SORVHELP_HOST_PACKAGE_DIR}/sorvhelp-host.pc @ONLY)
install(FILES ${SORVHELP_HOST_PACKAGE_DIR}/sorvhelp-host.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT host)
