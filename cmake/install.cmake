# Installation and the Debian package.
#
# `cmake --install` puts zazod, zazo, libzazo.so (with its soname), the
# public header, a pkg-config file, the sample settings, the systemd unit and
# its defaults file, man pages made from --help, and bash completion under
# CMAKE_INSTALL_PREFIX. `cpack -G DEB` packages the same tree for /usr
# (scripts/package does both).
#
# Paths that the unit and the defaults file name are resolved when the
# install runs, not when the build is configured, so the same build tree
# installs correctly under /usr/local and into a package for /usr.

set_target_properties(zazo PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION 0)

# Where an installed zazod finds its library (host/loader/driver_location.h).
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/host/loader/driver_location.cc
  TARGET_DIRECTORY zazo_host_loader APPEND PROPERTY
  COMPILE_DEFINITIONS
  ZAZO_INSTALL_LIBDIR="${CMAKE_INSTALL_LIBDIR}"
  ZAZO_INSTALLED_LIBRARY_FILE="libzazo.so.0"
  ZAZO_BUILD_LIBRARY="$<TARGET_FILE:zazo>")

install(TARGETS zazod zazo_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS zazo LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/zazo/zazo.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zazo)
install(FILES ${CMAKE_SOURCE_DIR}/share/zlmdrv.ini.example
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zazo)
install(FILES ${CMAKE_SOURCE_DIR}/share/bash-completion/zazod
              ${CMAKE_SOURCE_DIR}/share/bash-completion/zazo
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# pkg-config: relative to where the file lies, so it is right wherever the
# tree is installed.
file(RELATIVE_PATH ZAZO_PC_TO_PREFIX /x/${CMAKE_INSTALL_LIBDIR}/pkgconfig /x)
configure_file(${CMAKE_SOURCE_DIR}/packaging/zazo.pc.in ${CMAKE_BINARY_DIR}/zazo.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zazo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Man pages, made from the programs' own --help and --version at build time
# so they cannot drift from them, with the hand-written sections of
# share/man/PROGRAM.h2m (SIGNALS, EXIT STATUS, FILES, EXAMPLES, SEE ALSO);
# zazo's COMMANDS come from each subcommand's --help (cmake/man-commands.sh).
find_program(ZAZO_HELP2MAN help2man)
if(ZAZO_HELP2MAN)
  set(zazo_man_pages)
  foreach(page "zazod|8|zazod|Zelmoor interface board driver daemon: rotctld, rigctld and setup page|no"
               "zazo_cli|1|zazo|command-line client of zazod's rotor and radios|yes")
    string(REPLACE "|" ";" fields "${page}")
    list(GET fields 0 target)
    list(GET fields 1 section)
    list(GET fields 2 program)
    list(GET fields 3 summary)
    list(GET fields 4 commands)
    set(out ${CMAKE_BINARY_DIR}/man/${program}.${section}.gz)
    set(static ${CMAKE_SOURCE_DIR}/share/man/${program}.h2m)
    set(include ${CMAKE_BINARY_DIR}/man/${program}.h2m)
    if(commands)
      set(make_include sh ${CMAKE_SOURCE_DIR}/cmake/man-commands.sh $<TARGET_FILE:${target}>
                       ${static} ${include})
    else()
      set(make_include ${CMAKE_COMMAND} -E copy ${static} ${include})
    endif()
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${make_include}
      COMMAND ${ZAZO_HELP2MAN} --no-info --section=${section} --name=${summary}
              --include=${include}
              --output=${CMAKE_BINARY_DIR}/man/${program}.${section} $<TARGET_FILE:${target}>
      COMMAND gzip -n -9 -f ${CMAKE_BINARY_DIR}/man/${program}.${section}
      DEPENDS ${target} ${static} ${CMAKE_SOURCE_DIR}/cmake/man-commands.sh
      COMMENT "Man page ${program}(${section})"
      VERBATIM)
    list(APPEND zazo_man_pages ${out})
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
  add_custom_target(zazo_man_pages ALL DEPENDS ${zazo_man_pages})
else()
  message(WARNING "help2man not found: no man pages (scripts/install-deps installs it)")
endif()

# The systemd unit and its defaults file name installed paths: write them
# at install time, for the prefix being installed to. Under /usr the
# configuration belongs in /etc, as a package puts it.
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  if(prefix STREQUAL \"/usr\")
    set(sysconfdir /etc)
  else()
    set(sysconfdir \"\${prefix}/etc\")
  endif()
  set(ZAZOD_PROGRAM \"\${prefix}/${CMAKE_INSTALL_BINDIR}/zazod\")
  set(ZAZOD_DEFAULTS \"\${sysconfdir}/default/zazod\")
  configure_file(\"${CMAKE_SOURCE_DIR}/share/zazod.service\"
                 \"${CMAKE_BINARY_DIR}/install-staging/zazod.service\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/install-staging/zazod.service\"
       DESTINATION \"\${prefix}/lib/systemd/system\")
  file(INSTALL \"${CMAKE_SOURCE_DIR}/share/zazod.default\"
       DESTINATION \"\${sysconfdir}/default\" RENAME zazod)
")

# The Debian package: `cpack -G DEB` in a tree configured for /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zazo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Zelmoor driver developers <zazo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Zelmoor rotor and radio interface driver, served as hamlib's rotctld and rigctld")
set(CPACK_PACKAGE_DESCRIPTION
    "zazod runs the Zelmoor interface board driver (libzazo.so) on the real ISA card or on a\nsimulated board, and serves it to satellite trackers as hamlib's rotctld and rigctld,\nwith a setup page in the browser. zazo is its command-line client.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Install with DESTDIR and the real prefix, so /etc/default/zazod lands in /etc.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libhamlib-utils, gpredict")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/deb/postinst
    ${CMAKE_SOURCE_DIR}/packaging/deb/prerm
    ${CMAKE_SOURCE_DIR}/packaging/deb/postrm
    ${CMAKE_SOURCE_DIR}/packaging/deb/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The package built from this tree and checked with dpkg-deb. Only in
# builds without sanitizers: the package holds the normal programs.
find_program(ZAZO_DPKG_DEB dpkg-deb)
find_package(Python3 COMPONENTS Interpreter)
if(ZAZO_DPKG_DEB AND ZAZO_HELP2MAN AND Python3_Interpreter_FOUND AND ZAZO_SANITIZE STREQUAL ""
   AND NOT ZAZO_FUZZ)
  add_test(NAME package.deb
           COMMAND ${Python3_EXECUTABLE}
                   ${CMAKE_SOURCE_DIR}/tests/integration/package/deb_package_test.py
                   --build-dir ${CMAKE_BINARY_DIR})
  set_tests_properties(package.deb PROPERTIES TIMEOUT 240 LABELS integration)
endif()
