# Writes one of the files pictavo tells about itself (cmake -P, at build time):
#   -DPICTAVO=program -DKIND=bash|zsh -DOUT=file
#   -DPICTAVO=program -DKIND=man -DTEMPLATE=pictavo.1.in -DOUT=file (its COMMANDS from the program)
#   -DKIND=page -DTEMPLATE=page.1.in -DOUT=file (a page written by hand)
# plus -DPROJECT_VERSION for the pages.
if(KIND STREQUAL "bash" OR KIND STREQUAL "zsh" OR KIND STREQUAL "man")
  execute_process(COMMAND "${PICTAVO}" --write-doc ${KIND} OUTPUT_VARIABLE text RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PICTAVO} --write-doc ${KIND} failed: ${result}")
  endif()
endif()
if(KIND STREQUAL "bash" OR KIND STREQUAL "zsh")
  file(WRITE "${OUT}.tmp" "${text}")
else()
  set(PICTAVO_MAN_COMMANDS "${text}")
  # A build date that reproducible builds can fix through SOURCE_DATE_EPOCH.
  string(TIMESTAMP PICTAVO_DOC_DATE "%Y-%m-%d" UTC)
  configure_file("${TEMPLATE}" "${OUT}.tmp" @ONLY)
endif()
file(RENAME "${OUT}.tmp" "${OUT}")
