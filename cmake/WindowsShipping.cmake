# What the Windows archives hold besides the installed targets: the notices of the libraries linked
# into the binaries, beside them in "redist"; the examples and the Windows document in "sdk"; and,
# in the debug archive of its own, each binary unstripped with its linker map.

# Each library linked into a shipped file, as "name|which files|Debian package": its notice is the
# copyright file Debian ships with the package, which is its source package's debian/copyright.
# CLI11 is compiled into sorvhelpctl.exe from its headers, and the manual's check there reads pages
# with libxml2.
set(SORVHELP_THIRD_PARTY
    "wxWidgets|sorvhelp.exe|libwxbase3.2-1"
    "libxml2|sorvhelp.exe, sorvhelpctl.exe|libxml2"
    "SQLite|sorvhelp.exe, sorvhelpctl.exe|libsqlite3-0"
    "CLI11|sorvhelpctl.exe|libcli11-dev"
    "Snowball (libstemmer)|sorvhelp.exe, sorvhelpctl.exe|libstemmer0d"
    "MinGW-w64 runtime and winpthreads|every file|mingw-w64-x86-64-dev"
    "GCC runtime (libgcc, libstdc++)|every file|gcc-mingw-w64-base")
set(SORVHELP_NOTICES ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
file(WRITE ${SORVHELP_NOTICES}
     "Third-party notices for SorvHelp ${PROJECT_VERSION} on Windows\n\n"
     "The files in this folder contain the libraries below, linked in statically. Each one's\n"
     "copyright and licence text follows, as Debian gives it for the source package it was\n"
     "built from.\n")
foreach(entry IN LISTS SORVHELP_THIRD_PARTY)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 library)
    list(GET entry 1 files)
    list(GET entry 2 package)
    set(copyright /usr/share/doc/${package}/copyright)
    if(NOT EXISTS ${copyright})
        message(FATAL_ERROR "No ${copyright} for the notices of ${library}: install ${package}")
    endif()
    execute_process(COMMAND dpkg-query -W "-f=\${source:Package} \${source:Version}" ${package}
                    OUTPUT_VARIABLE source RESULT_VARIABLE queried ERROR_QUIET)
    if(NOT queried EQUAL 0)
        set(source ${package})
    endif()
    file(READ ${copyright} text)
    file(APPEND ${SORVHELP_NOTICES}
         "\n\n==============================================================================\n"
         "${library}\nIn: ${files}\nDebian source package: ${source}\n"
         "==============================================================================\n\n"
         "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${copyright})
endforeach()
install(FILES ${SORVHELP_NOTICES} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT viewer)

if(SORVHELP_BUILD_HOST)
    install(DIRECTORY examples/c examples/cxx examples/python
            DESTINATION sdk/examples COMPONENT host)
endif()
install(FILES docs/windows.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sorvhelp COMPONENT host)
install(FILES packaging/windows/sorvhelp.nsi DESTINATION sdk/installer COMPONENT host)

# A linker map beside each binary, and the binary as linked (with its DWARF, which gdb and
# addr2line read) in the debug archive; the redistributed files are stripped. Each carries a
# CodeView record with its build id, which stripping keeps: a crash report's module is matched to
# its debug copy by it, as debuggers and symbol servers do.
set(SORVHELP_SHIPPED_BINARIES)
foreach(target sorvhelp sorvhelp_host_shared sorvhelpctl)
    if(TARGET ${target})
        get_target_property(name ${target} OUTPUT_NAME)
        if(NOT name)
            set(name ${target})
        endif()
        set(map ${PROJECT_BINARY_DIR}/${name}.map)
        target_link_options(${target} PRIVATE -Wl,-Map=${map} -Wl,--build-id)
        install(FILES $<TARGET_FILE:${target}> ${map} DESTINATION debug COMPONENT debug)
    endif()
endforeach()
