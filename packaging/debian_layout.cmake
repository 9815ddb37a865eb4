# Run by CPack on the staged tree of the Debian package, before it is
# packed: the manual pages and the changelog compressed as Debian wants
# (gzip -9n), the copyright file in place of LICENSE, whose text it holds,
# the lintian override for the static program, and the program stripped of
# its .comment and .note sections as Debian's own packages are.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(source ${CPACK_PELORIN_SOURCE_DIR}/packaging)
set(doc ${root}/${CPACK_PELORIN_DOC_DIR})
set(man ${root}/${CPACK_PELORIN_MAN_DIR})
set(programs ${root}/bin/Pelorin ${root}/bin/pelorin-batch)

function(gzip_to input output)
  execute_process(COMMAND gzip -9nc ${input} OUTPUT_FILE ${output}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${input}: ${status}")
  endif()
  file(CHMOD ${output} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

foreach(page IN ITEMS Pelorin.1 pelorin-batch.1)
  gzip_to(${man}/${page} ${man}/${page}.gz)
  file(REMOVE ${man}/${page})
endforeach()
gzip_to(${source}/changelog ${doc}/changelog.gz)
file(REMOVE ${doc}/LICENSE)
file(COPY ${source}/copyright DESTINATION ${doc}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(COPY ${source}/lintian-overrides DESTINATION ${root}/share/lintian/overrides
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(RENAME ${root}/share/lintian/overrides/lintian-overrides
     ${root}/share/lintian/overrides/pelorin)
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_PELORIN_STRIP} --remove-section=.comment
                          --remove-section=.note ${program}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip ${program}: ${status}")
  endif()
endforeach()
