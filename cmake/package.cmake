# make deb: a Debian package of what make install installs, under /usr, with the dependencies
# that dpkg-shlibdeps finds for the programs' libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pictavo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Pictavo")
set(CPACK_PACKAGE_CONTACT "Pictavo developers <pictavo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player and companion for self-running VGA slide shows")
set(CPACK_PACKAGE_DESCRIPTION
  "Pictavo plays self-running slide shows of the MS-DOS/VGA era on a Linux desktop, byte for byte
and retrace for retrace as a VGA PC shows them: up to 70 pictures of 320 x 200 in 256 colours,
each with its own palette, time and transition. Its companion, pictavo, plays any show file with
one command, makes new shows from PNG pictures, lists and extracts what a show holds and draws
contact sheets.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # pictavo_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The player loads SDL2 and Xlib when it opens its first window, so shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0 (>= 2.0.12), libx11-6")
# The package lands where make deb was run, for `apt install ./pictavo_*.deb`.
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_SOURCE_DIR})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/cpack)
include(CPack)
