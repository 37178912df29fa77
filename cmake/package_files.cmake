# Run by cpack on the staged package tree before the package is made: the man pages compressed
# as Debian's man expects them, and the changelog and the copyright file put in the package's
# documentation directory. gzip -n keeps the package reproducible.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${root}/share/man/man1")
  message(FATAL_ERROR "no man pages staged in ${root}/share/man/man1")
endif()
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")

# The changelog's latest entry names the version being packaged, or the package would lie.
file(STRINGS "${CPACK_PICTAVO_DEBIAN_DIR}/changelog" first LIMIT_COUNT 1)
if(NOT first MATCHES "^${CPACK_PACKAGE_NAME} \\(${CPACK_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "debian/changelog's latest entry (${first}) is not version ${CPACK_PACKAGE_VERSION}")
endif()
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CPACK_PICTAVO_DEBIAN_DIR}/copyright" "${doc}/copyright")
file(COPY_FILE "${CPACK_PICTAVO_DEBIAN_DIR}/changelog" "${doc}/changelog")

file(GLOB pages "${root}/share/man/man1/*.1")
foreach(file IN LISTS pages ITEMS "${doc}/changelog")
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endforeach()
# Each file as Debian installs it: readable by all, written by root alone.
file(CHMOD "${doc}/copyright" "${doc}/changelog.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
