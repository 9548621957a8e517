# Installing the program as a game (the program in games/, its manual page in section 6), its documents, and the
# Debian package CPack builds from the same rules. `make install` installs the program stripped.
include(GNUInstallDirs)
set(QUINDLE_INSTALL_GAMESDIR games CACHE PATH "Where the program is installed, under the prefix (games: /usr/games)")

install(TARGETS quindle RUNTIME DESTINATION ${QUINDLE_INSTALL_GAMESDIR})

# Manual pages and changelogs are installed compressed, as Debian's policy asks; -n keeps the archive free of a
# time stamp and the name of the file it was made from.
find_program(GZIP_PROGRAM gzip REQUIRED)
function(quindle_gzip source output)
  add_custom_command(OUTPUT ${output} COMMAND ${GZIP_PROGRAM} -9nc ${source} > ${output} DEPENDS ${source} VERBATIM)
endfunction()
# The page names the version it documents.
set(quindle_man ${CMAKE_BINARY_DIR}/quindle.6)
configure_file(${CMAKE_SOURCE_DIR}/docs/quindle.6.in ${quindle_man} @ONLY)
set(quindle_man_gz ${CMAKE_BINARY_DIR}/quindle.6.gz)
set(quindle_changelog_gz ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
quindle_gzip(${quindle_man} ${quindle_man_gz})
quindle_gzip(${CMAKE_SOURCE_DIR}/docs/changelog ${quindle_changelog_gz})
add_custom_target(quindle_documents ALL DEPENDS ${quindle_man_gz} ${quindle_changelog_gz})
install(FILES ${quindle_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The README with the pictures it shows, where its links find them (docs/pictures/ beside it); the copyright in
# Debian's machine-readable format, and the changelog.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/copyright ${quindle_changelog_gz}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(STRINGS ${CMAKE_SOURCE_DIR}/README.md readme_pictures REGEX "docs/pictures/[^)]+\\.svg")
string(REGEX MATCHALL "docs/pictures/[^)]+\\.svg" readme_pictures "${readme_pictures}")
list(REMOVE_DUPLICATES readme_pictures)
list(TRANSFORM readme_pictures PREPEND ${CMAKE_SOURCE_DIR}/)
install(FILES ${readme_pictures} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs/pictures)

# The package's version is the project's with the Debian revision of the changelog's latest entry, which must be
# for this version: a new version needs an entry first.
file(STRINGS ${CMAKE_SOURCE_DIR}/docs/changelog latest LIMIT_COUNT 1)
if(NOT latest MATCHES "^quindle \\(([^-]+)-([^)]+)\\)")
  message(FATAL_ERROR "docs/changelog: the first line is no entry of quindle: ${latest}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "docs/changelog's latest entry is for ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quindle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Greyhollow <quindle@greyhollow.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Greyhollow's Lottery Number Generator, a DOS-era text-mode program")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "A tongue-in-cheek lottery number generator from the DOS days for today's\nterminals: a full-screen text-mode program with a pull-down menu, framed\nwindows with shadows, dialog boxes, a title tune and a palette fade.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Folders as Debian has them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
# The libraries the program links become the package's dependencies, each with the least version its symbols need
# (dpkg-shlibdeps, in dpkg-dev, which `make package` installs). Without it, those of a Debian 12 build.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found: the package's dependencies are written out, not found")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11)")
endif()
# The sound card is reached through libasound, loaded when the program starts to play: without it the program
# is silent, so it is recommended, not required.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libasound2")
include(CPack)
