# vesk_install_manual_page(PAGE): installs the manual page PAGE (a path
# relative to the source tree, ending in its section number) with the
# project's version in its header: the .TH line's field "NAME VERSION" (for
# example "vesksim 0.1.0") is written with PROJECT_VERSION, so the version is
# set once, in project(), and no installed or packaged page shows another.
# The page is rewritten at configure time, and an edit of it configures again.
function(vesk_install_manual_page page)
  set(source ${PROJECT_SOURCE_DIR}/${page})
  get_filename_component(name ${page} NAME)
  string(REGEX MATCH "[0-9]$" section ${name})
  if(NOT section)
    message(FATAL_ERROR "manual page ${page}: the file name does not end in a section number")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})

  file(READ ${source} text)
  # The header line, with the page's first line: "\n" is put in front so that
  # a .TH on the first line matches too.
  set(pattern "(\n\\.TH [^\n]*\"[a-z][a-z0-9-]*) [0-9][^\" ]*\"")
  string(REGEX MATCH "${pattern}" header "\n${text}")
  if(header)
    string(REGEX REPLACE "${pattern}" "\\1 ${PROJECT_VERSION}\"" text "\n${text}")
    string(SUBSTRING "${text}" 1 -1 text)
  else()
    # Installed as it is; tools/package-check and the install test fail on it.
    message(WARNING "manual page ${page}: no .TH line with a field \"NAME VERSION\", so no version")
  endif()

  set(out ${PROJECT_BINARY_DIR}/man/${name})
  # Written only when it changes, so that a configure rebuilds nothing.
  if(EXISTS ${out})
    file(READ ${out} old)
  endif()
  if(NOT EXISTS ${out} OR NOT old STREQUAL text)
    file(WRITE ${out} "${text}")
  endif()
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
