# Where `make install` puts each piece of Pictavo, and the files made for it at build time (the
# man pages and the shell completions). A new program adds one install() line under "Programs".
include(GNUInstallDirs)

# --- Programs
install(TARGETS pictavo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The template player, where pictavo looks for it: ../libexec/pictavo beside bin.
if(TARGET pictavo-player)
  install(TARGETS pictavo-player RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/pictavo)
endif()
# The exporter that `pictavo render` runs, where pictavo looks for it: ../libexec/pictavo.
if(TARGET pictavo-export)
  install(TARGETS pictavo-export RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/pictavo)
endif()
# The web player's files, when `make web` has built them (pictavo looks in ../share/pictavo/web).
set(PICTAVO_WEB_PLAYER_DIR "${PROJECT_BINARY_DIR}/../web/player" CACHE PATH "The built web player to install")
install(DIRECTORY "${PICTAVO_WEB_PLAYER_DIR}/" DESTINATION ${CMAKE_INSTALL_DATADIR}/pictavo/web OPTIONAL
  FILES_MATCHING PATTERN "*.js" PATTERN "*.wasm" PATTERN "*.html" PATTERN "CMakeFiles" EXCLUDE)
# The studio's page (pictavo studio looks in ../share/pictavo/studio).
install(DIRECTORY "${PROJECT_SOURCE_DIR}/tools/studio/page/" DESTINATION ${CMAKE_INSTALL_DATADIR}/pictavo/studio
  FILES_MATCHING PATTERN "*.js" PATTERN "*.html" PATTERN "*.css")

# --- Made from the programs: the completions and pictavo(1) list what pictavo itself offers.
set(PICTAVO_DOC_DIR ${PROJECT_BINARY_DIR}/doc)
set(PICTAVO_WRITE_DOC ${CMAKE_COMMAND} -DPROJECT_VERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/write_doc.cmake)
# pictavo render's options are the exporter's, read from its help.
set(PICTAVO_DOC_PROGRAMS pictavo)
if(TARGET pictavo-export)
  list(APPEND PICTAVO_DOC_PROGRAMS pictavo-export)
endif()
foreach(shell bash zsh)
  add_custom_command(OUTPUT ${PICTAVO_DOC_DIR}/pictavo.${shell}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PICTAVO_DOC_DIR}
    COMMAND ${CMAKE_COMMAND} -DPICTAVO=$<TARGET_FILE:pictavo> -DKIND=${shell} -DOUT=${PICTAVO_DOC_DIR}/pictavo.${shell}
            -P ${PROJECT_SOURCE_DIR}/cmake/write_doc.cmake
    DEPENDS ${PICTAVO_DOC_PROGRAMS} ${PROJECT_SOURCE_DIR}/cmake/write_doc.cmake VERBATIM)
endforeach()
add_custom_command(OUTPUT ${PICTAVO_DOC_DIR}/pictavo.1
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PICTAVO_DOC_DIR}
  COMMAND ${CMAKE_COMMAND} -DPICTAVO=$<TARGET_FILE:pictavo> -DKIND=man -DPROJECT_VERSION=${PROJECT_VERSION}
          -DTEMPLATE=${PROJECT_SOURCE_DIR}/docs/man/pictavo.1.in -DOUT=${PICTAVO_DOC_DIR}/pictavo.1
          -P ${PROJECT_SOURCE_DIR}/cmake/write_doc.cmake
  DEPENDS ${PICTAVO_DOC_PROGRAMS} ${PROJECT_SOURCE_DIR}/docs/man/pictavo.1.in ${PROJECT_SOURCE_DIR}/cmake/write_doc.cmake VERBATIM)
add_custom_command(OUTPUT ${PICTAVO_DOC_DIR}/pictavo-player.1
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PICTAVO_DOC_DIR}
  COMMAND ${CMAKE_COMMAND} -DKIND=page -DPROJECT_VERSION=${PROJECT_VERSION}
          -DTEMPLATE=${PROJECT_SOURCE_DIR}/docs/man/pictavo-player.1.in -DOUT=${PICTAVO_DOC_DIR}/pictavo-player.1
          -P ${PROJECT_SOURCE_DIR}/cmake/write_doc.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/pictavo-player.1.in ${PROJECT_SOURCE_DIR}/cmake/write_doc.cmake VERBATIM)
add_custom_target(pictavo_docs ALL DEPENDS ${PICTAVO_DOC_DIR}/pictavo.bash ${PICTAVO_DOC_DIR}/pictavo.zsh
  ${PICTAVO_DOC_DIR}/pictavo.1 ${PICTAVO_DOC_DIR}/pictavo-player.1)

install(FILES ${PICTAVO_DOC_DIR}/pictavo.1 ${PICTAVO_DOC_DIR}/pictavo-player.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PICTAVO_DOC_DIR}/pictavo.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME pictavo)
# zsh reads site-functions under /usr/local, and Debian's packages put theirs in vendor-completions.
install(CODE "
  if(CMAKE_INSTALL_PREFIX MATCHES \"/usr$\")
    set(pictavo_zsh_dir share/zsh/vendor-completions)
  else()
    set(pictavo_zsh_dir share/zsh/site-functions)
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${pictavo_zsh_dir}\" TYPE FILE
       RENAME _pictavo FILES \"${PICTAVO_DOC_DIR}/pictavo.zsh\")
")

# --- The desktop: file managers draw a show's first slide as its icon (pictavo thumbnail) and
# play a show on a double click (pictavo play), knowing a show by its MIME type.
install(FILES desktop/pictavo.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
install(FILES desktop/pictavo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES desktop/pictavo-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME pictavo.xml)

# --- For the reader; the README's pictures keep their place beside it.
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/player-window.png docs/demo-sheet.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# --- XScreenSaver: the display mode "pictavo" in its folder of display modes, and its settings.
set(PICTAVO_COMPANION ${CMAKE_INSTALL_FULL_BINDIR}/pictavo)
configure_file(${PROJECT_SOURCE_DIR}/screensaver/pictavo.in ${PROJECT_BINARY_DIR}/screensaver/pictavo @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(PROGRAMS ${PROJECT_BINARY_DIR}/screensaver/pictavo DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
install(FILES screensaver/pictavo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
