# Run by CPack once the packages are made (CPACK_POST_BUILD_SCRIPTS). CPack gives every package
# that holds a shared library under /usr/lib postinst and postrm scripts that call ldconfig, and
# has no switch to leave them out. The runtime library's package renews the linker cache through
# its ldconfig trigger instead, as Debian's library packages do, so the two scripts are taken out.
# CPack has no Multi-Arch field either: the runtime package is co-installable across
# architectures ("same"), its files lying in the architecture's own folder or being the same.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "/libsorvhelp-host1_[^/]*\\.deb$")
        continue()
    endif()
    set(tree ${package}.tree)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND dpkg-deb -R ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
    file(READ ${tree}/DEBIAN/control control)
    string(REGEX REPLACE "(^|\n)(Architecture: [^\n]*\n)" "\\1\\2Multi-Arch: same\n" control
                         "${control}")
    file(WRITE ${tree}/DEBIAN/control "${control}")
    execute_process(COMMAND dpkg-deb --root-owner-group -b ${tree} ${package}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${tree})
endforeach()
