# Run by CPack on the staged files before it makes the .deb: the manual
# pages and the changelog gzip'd (gzip -9n: no name or time stamp, so the
# same sources give the same package), the programs without .comment.
find_program(GZIP gzip REQUIRED)
file(GLOB_RECURSE pages ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man*/*.[1-9])
foreach(page IN LISTS pages)
  execute_process(COMMAND ${GZIP} -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(GLOB docdirs ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/zorvik)
foreach(docdir IN LISTS docdirs)
  execute_process(COMMAND ${GZIP} -9nc ${CPACK_ZORVIK_PACKAGING_DIR}/changelog
                  OUTPUT_FILE ${docdir}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# The programs are stripped by CPack; the compiler's .comment section (its
# version string) goes too.
find_program(OBJCOPY objcopy)
if(OBJCOPY)
  file(GLOB programs ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*)
  foreach(program IN LISTS programs)
    file(READ ${program} magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      execute_process(COMMAND ${OBJCOPY} --remove-section=.comment ${program} COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
endif()
