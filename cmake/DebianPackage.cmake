# What the Debian packages hold besides the installed files: the viewer's description, the copyright
# file and the changelog of each package, and the manual pages, compressed as Debian's policy asks.
# CPack puts the project's summary line first; this is the extended description.
set(CPACK_DEBIAN_VIEWER_DESCRIPTION "\
SorvHelp shows the manual of Sorvanta 3.4 in one always-on-top window, in
French or English, from the copy installed with the program or from the
maker's web site. The host program starts it and drives it through small
files in its data folder, and sorvhelpctl does the same from a shell. The
package also holds a sample manual.")

set(SORVHELP_PACKAGING_DIR ${CMAKE_CURRENT_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.in ${SORVHELP_PACKAGING_DIR}/changelog
               @ONLY)
set(SORVHELP_COMPRESSED)
foreach(source IN ITEMS ${SORVHELP_PACKAGING_DIR}/changelog
                        ${CMAKE_CURRENT_SOURCE_DIR}/packaging/sorvhelp.1
                        ${CMAKE_CURRENT_SOURCE_DIR}/packaging/sorvhelpctl.1)
    get_filename_component(name ${source} NAME)
    add_custom_command(
        OUTPUT ${SORVHELP_PACKAGING_DIR}/${name}.gz
        COMMAND gzip -9nc ${source} > ${SORVHELP_PACKAGING_DIR}/${name}.gz
        DEPENDS ${source}
        VERBATIM)
    list(APPEND SORVHELP_COMPRESSED ${SORVHELP_PACKAGING_DIR}/${name}.gz)
endforeach()
add_custom_target(sorvhelp_packaging ALL DEPENDS ${SORVHELP_COMPRESSED})

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright
              ${SORVHELP_PACKAGING_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sorvhelp)
install(FILES ${SORVHELP_PACKAGING_DIR}/sorvhelp.1.gz ${SORVHELP_PACKAGING_DIR}/sorvhelpctl.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET sorvhelp_host_shared)
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright
                  ${SORVHELP_PACKAGING_DIR}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libsorvhelp-host-dev COMPONENT host)
endif()
