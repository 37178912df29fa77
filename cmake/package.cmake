# make deb: a Debian package of what make install installs, under /usr, with the dependencies
# that dpkg-shlibdeps finds for the programs' libraries. The programs go in stripped; their debug
# information goes in pictavo-dbgsym, where gdb and addr2line find it by build ID once it is
# installed. Before the packages are made, cmake/package_files.cmake compresses the man pages and
# adds the changelog and the copyright file that Debian's tools expect; after,
# cmake/package_dbgsym.cmake puts the debug package right.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pictavo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Pictavo")
set(CPACK_PACKAGE_CONTACT "Pictavo maintainers <pictavo-maintainers@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player and companion for self-running VGA slide shows")
# Debian shows the description as it stands: lines under 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
  "Pictavo plays self-running slide shows of the MS-DOS/VGA era on a Linux
desktop exactly as a VGA PC shows them: up to 70 pictures of 320 x 200 in 256
colours, each with its own palette, time on the screen and transition effect.
Its companion, pictavo, plays any show file with one command; makes new shows
from photographs and pictures of any size (PNG, JPEG, GIF, BMP, WebP); renders
a show to video (MP4, WebM, Matroska), an animated GIF or APNG, or PNG frames;
writes web pages that play a show in the browser; lists and extracts what a
show holds and draws contact sheets. File managers show a show's first slide
as its thumbnail, and a double click plays it.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # pictavo_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# The player loads SDL2 and Xlib when it opens its first window, so shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0 (>= 2.0.12), libx11-6")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_files.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_dbgsym.cmake)
set(CPACK_PICTAVO_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/debian)
# make deb runs cpack with -B, so the package is made where it says.
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/cpack)
include(CPack)
