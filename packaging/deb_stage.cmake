# Run by CPack on the staged files before it makes the .deb: the manual
# pages and the changelog gzip'd (gzip -9n: no name or time stamp, so the
# same sources give the same package).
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
