# What the Debian packages hold besides the installed files: the copyright file and the changelog
# of each package, and the manual pages, compressed as Debian's policy asks.
set(SORVHELP_PACKAGING_DIR ${CMAKE_CURRENT_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.in ${SORVHELP_PACKAGING_DIR}/changelog
               @ONLY)
# Each manual page with the component that installs it and its section.
set(SORVHELP_MANUAL_PAGES
    "${CMAKE_CURRENT_SOURCE_DIR}/packaging/sorvhelp.1|viewer|man1")
if(TARGET sorvhelpctl_manual)
    # Made from the same table as sorvhelpctl --help (host/sorvhelpctl_commands.cpp).
    list(APPEND SORVHELP_MANUAL_PAGES "${SORVHELP_PACKAGING_DIR}/sorvhelpctl.1|viewer|man1")
endif()
if(TARGET sorvhelp_host_shared)
    list(APPEND SORVHELP_MANUAL_PAGES
         "${CMAKE_CURRENT_SOURCE_DIR}/packaging/sorvhelp_host.3|hostdev|man3")
endif()
set(SORVHELP_COMPRESSED)
foreach(entry IN LISTS SORVHELP_MANUAL_PAGES ITEMS "${SORVHELP_PACKAGING_DIR}/changelog||")
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 source)
    list(GET fields 1 component)
    list(GET fields 2 section)
    get_filename_component(name ${source} NAME)
    add_custom_command(
        OUTPUT ${SORVHELP_PACKAGING_DIR}/${name}.gz
        COMMAND gzip -9nc ${source} > ${SORVHELP_PACKAGING_DIR}/${name}.gz
        DEPENDS ${source}
        VERBATIM)
    list(APPEND SORVHELP_COMPRESSED ${SORVHELP_PACKAGING_DIR}/${name}.gz)
    if(component)
        install(FILES ${SORVHELP_PACKAGING_DIR}/${name}.gz
                DESTINATION ${CMAKE_INSTALL_MANDIR}/${section} COMPONENT ${component})
    endif()
endforeach()
add_custom_target(sorvhelp_packaging ALL DEPENDS ${SORVHELP_COMPRESSED})
if(TARGET sorvhelpctl_manual)
    add_dependencies(sorvhelp_packaging sorvhelpctl_manual)
endif()

# The viewer's README, written for the installed files (the source tree's speaks of the
# tree), the writers' guide beside it, and lintian's overrides, each with the reason.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/installed-README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sorvhelp RENAME README.md)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/manual.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sorvhelp RENAME writing-the-manual.md)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/sorvhelp.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME sorvhelp)

set(SORVHELP_DOC_PACKAGES "sorvhelp|viewer")
if(TARGET sorvhelp_host_shared)
    list(APPEND SORVHELP_DOC_PACKAGES "libsorvhelp-host1|host" "libsorvhelp-host-dev|hostdev")
endif()
foreach(entry IN LISTS SORVHELP_DOC_PACKAGES)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 package)
    list(GET fields 1 component)
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright
                  ${SORVHELP_PACKAGING_DIR}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
