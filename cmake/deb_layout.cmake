# Run by cpack on the staged files before it builds the package, to lay them
# out as Debian keeps them: the manual pages and the changelog compressed with
# gzip -9n (no name or time stamp, so equal sources give equal packages), and
# the programs stripped of their symbols and of the compiler's .comment and
# .note sections.
set(staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
file(GLOB_RECURSE pages ${staged}/*/share/man/man[1-9]/*.[1-9])
file(GLOB_RECURSE changelogs ${staged}/*/share/doc/*/changelog)
file(GLOB_RECURSE programs ${staged}/*/bin/*)
if(NOT pages OR NOT changelogs OR NOT programs)
  message(FATAL_ERROR "deb_layout: no manual page, changelog or program staged under ${staged}")
endif()

foreach(file IN LISTS pages changelogs)
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "deb_layout: gzip ${file} failed: ${status}")
  endif()
endforeach()

foreach(file IN LISTS programs)
  file(READ ${file} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND ${CPACK_VESKSIM_STRIP} --remove-section=.comment --remove-section=.note
                            --strip-unneeded ${file} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "deb_layout: ${CPACK_VESKSIM_STRIP} ${file} failed: ${status}")
    endif()
  endif()
endforeach()
