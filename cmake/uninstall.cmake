# Removes what an installation put in place:
#   cmake -DMANIFEST=install_manifest.txt [-DREMOVE_MANIFEST=ON] -P uninstall.cmake
# make uninstall gives it the copy of the manifest that make install leaves in share/pictavo,
# and that copy goes too. Each file in the manifest goes, then Pictavo's own directories that
# are left empty; nothing else is touched. The manifest's paths are those under the prefix;
# DESTDIR, as at installation, comes before each of them.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "No install manifest ${MANIFEST}: nothing to uninstall")
endif()
file(STRINGS "${MANIFEST}" files)
set(dirs "")
foreach(file IN LISTS files)
  set(path "$ENV{DESTDIR}${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
  endif()
  get_filename_component(dir "${path}" DIRECTORY)
  list(APPEND dirs "${dir}")
endforeach()
if(REMOVE_MANIFEST)
  file(REMOVE "${MANIFEST}")
  get_filename_component(dir "${MANIFEST}" DIRECTORY)
  list(APPEND dirs "${dir}")
endif()
# Deepest first, so that share/pictavo/web goes before share/pictavo.
list(REMOVE_DUPLICATES dirs)
list(SORT dirs ORDER DESCENDING)
foreach(dir IN LISTS dirs)
  foreach(candidate "${dir}" "${dir}/..")
    get_filename_component(candidate "${candidate}" ABSOLUTE)
    get_filename_component(name "${candidate}" NAME)
    if(IS_DIRECTORY "${candidate}" AND (name STREQUAL "pictavo" OR name STREQUAL "web" OR name STREQUAL "docs"))
      file(GLOB left "${candidate}/*" "${candidate}/.*")
      if(NOT left)
        file(REMOVE_RECURSE "${candidate}")  # empty: only the directory itself goes
      endif()
    endif()
  endforeach()
endforeach()
