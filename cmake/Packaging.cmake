# The Debian package: "cpack -G DEB" in a build folder makes quillock_VERSION-1_ARCH.deb. Its library
# dependencies are found by dpkg-shlibdeps; what the programs load at run time without linking it (Qt's picture
# readers, ImageMagick's WMF reader, the fonts, the file-type database) is named here, as run.sh names it.
include(GNUInstallDirs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillock)
set(CPACK_PACKAGE_VENDOR "Quillock developers")
set(CPACK_PACKAGE_CONTACT "Quillock developers <quillock@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encipher files under a password")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillock enciphers a user's files under a password into .QLP files (pictures)
and .QLD files (any other file), deciphers them back to their original names
and times, and wipes files so that they cannot be read again. A .QLP picture
can be viewed and a .QLD file opened without leaving a deciphered copy behind.
.
The package holds the desktop program quillock and the command-line program
quillock-cli, which works the same files on a terminal or in a script.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillock.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-image-formats-plugins, libmagickcore-6.q16-6-extra, fonts-urw-base35, fonts-dejavu-core, shared-mime-info, hicolor-icon-theme")
# Qt's Wayland platform: without it the window still opens on a Wayland desktop, but through XWayland, where
# every other X client can read the keys typed into the password dialog and the pictures on the screen; a
# native Wayland window shows neither to other programs. Recommended, not required, as the window works either way.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion, qt6-wayland")
# Files in the control archive as dpkg-deb itself writes them (0644), which lintian checks.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The copyright file and the changelog that every Debian package carries, in its documentation folder, and the
# lintian overrides: only in the package (a component of their own that a plain install leaves out).
set(_doc ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${_doc} COMPONENT debian EXCLUDE_FROM_ALL)
# The date respects SOURCE_DATE_EPOCH, so that a rebuild can give the same package.
string(TIMESTAMP QUILLOCK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(QUILLOCK_DEBIAN_VERSION ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
find_program(QUILLOCK_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
    COMMAND sh -c "\"$1\" -9nc \"$2\" >\"$2.gz\"" _ ${QUILLOCK_GZIP} ${CMAKE_BINARY_DIR}/packaging/changelog.Debian
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian
    VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz DESTINATION ${_doc} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${CPACK_PACKAGE_NAME}
    COMPONENT debian EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/" "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")

include(CPack)

if(QUILLOCK_BUILD_TESTS)
    # Builds the package in a folder of its own and checks it with lintian; skipped where lintian cannot be had.
    add_test(NAME package_deb_lintian COMMAND ${PROJECT_SOURCE_DIR}/tools/check-deb.sh ${CMAKE_BINARY_DIR}/package-check)
    set_tests_properties(package_deb_lintian PROPERTIES LABELS package SKIP_RETURN_CODE 77 TIMEOUT 3000)
endif()
