# Installing the program with its manual page, and the Debian package CPack builds from the same rules.
include(GNUInstallDirs)

install(TARGETS quindle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages are installed compressed, as Debian's policy asks; -n keeps the archive free of a time stamp.
find_program(GZIP_PROGRAM gzip)
# The page names the version it documents.
set(quindle_man ${CMAKE_BINARY_DIR}/quindle.6)
configure_file(${CMAKE_SOURCE_DIR}/docs/quindle.6.in ${quindle_man} @ONLY)
if(GZIP_PROGRAM)
  set(quindle_man_gz ${CMAKE_BINARY_DIR}/quindle.6.gz)
  add_custom_command(OUTPUT ${quindle_man_gz}
    COMMAND ${GZIP_PROGRAM} -9nc ${quindle_man} > ${quindle_man_gz}
    DEPENDS ${quindle_man} VERBATIM)
  add_custom_target(quindle_man ALL DEPENDS ${quindle_man_gz})
  install(FILES ${quindle_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
else()
  install(FILES ${quindle_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quindle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Greyhollow <quindle@greyhollow.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Greyhollow's Lottery Number Generator, a DOS-era text-mode program")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "A tongue-in-cheek lottery number generator from the DOS days for today's terminals: a full-screen\ntext-mode program with a pull-down menu, framed windows with shadows, dialog boxes, a title tune and\na palette fade.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The libraries the binary links (libc, libstdc++, libasound) become the package's dependencies.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()
# The sound card is reached through libasound, loaded when the program starts to play: without it the program
# is silent, so it is recommended, not required.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libasound2")
include(CPack)
