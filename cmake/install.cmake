# What `cmake --install` puts where (GNUInstallDirs), and the Debian package
# that `cpack -G DEB` makes of the same tree.

set(TAVREL_PROGRAMS tavrel-wall tavrel-dropinfo tavrel-wallctl)
foreach(program ${TAVREL_PROGRAMS})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Man pages are kept as man(7) source in docs/man/ and installed compressed,
# as Debian keeps them; the source is checked in tests/docs/.
file(GLOB TAVREL_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.1)
set(compressed_pages)
foreach(page ${TAVREL_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  set(out ${PROJECT_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9nc ${page} > ${out}
    DEPENDS ${page} VERBATIM)
  list(APPEND compressed_pages ${out})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${compressed_pages})
install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package's changelog and copyright, where Debian tools look for them.
set(changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/docs/changelog > ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/changelog VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${changelog})

install(FILES README.md docs/SYSOP.md docs/interbbs.md docs/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/docs/bbs)
  install(DIRECTORY docs/bbs DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
# The sample files a sysop copies: the wall, the empty log and a configuration
# per drop-file type. The local-logon script belongs to the source tree.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  PATTERN local-logon.sh EXCLUDE)

set(CPACK_PACKAGE_NAME tavrel-wall)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tavrel Wall")
set(TAVREL_MAINTAINER "Tavrel Wall maintainers <tavrel-wall@example.org>"
  CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${TAVREL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TAVREL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "onliner wall door for bulletin-board systems")
# CPack puts the summary in front and indents the lines; an empty line
# becomes the paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tavrel Wall is a BBS door: callers see the last eleven one-line comments
that callers left and may add one of their own, which replaces the oldest; a
log keeps who wrote what. It reads the drop files of GAP, PCBoard, Spitfire,
RBBS, Wildcat, TriBBS, WWIV and DOOR32.SYS, talks to the caller over a serial
port, a socket, a pty or its standard streams, and gives the sysop a status
bar, chat and function keys on the terminal it runs on.

The package holds three programs: tavrel-wall, the door; tavrel-dropinfo,
which shows what the door reads from a BBS's drop file; and tavrel-wallctl,
the sysop's tool to show the wall, read the log, add or remove a line and
export the wall.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Libraries the door loads itself (the terminal's, libtelnet), which no link shows
# dpkg-shlibdeps; the rest is added to these.
if(TAVREL_LOADED_LIBRARY_PACKAGES)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${TAVREL_LOADED_LIBRARY_PACKAGES}")
endif()
# Without dpkg-shlibdeps (dpkg-dev) or file, CPack would make a package with
# no Depends at all, which installs and then cannot run: it stops instead.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_check.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
