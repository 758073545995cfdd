# The gallery's command line: --help prints the usage and writes nothing, an
# unknown option is refused. Run with -DGALLERY=<program> -DWORK_DIR=<folder>.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
foreach(arg --help -h)
  execute_process(COMMAND ${GALLERY} ${arg} WORKING_DIRECTORY ${WORK_DIR}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0 OR NOT out MATCHES "usage: gallery" OR NOT err STREQUAL "")
    message(FATAL_ERROR "gallery ${arg}: exit ${code}, output '${out}', errors '${err}'")
  endif()
endforeach()
file(GLOB written ${WORK_DIR}/*)
if(written)
  message(FATAL_ERROR "gallery --help wrote ${written}")
endif()
execute_process(COMMAND ${GALLERY} --bogus WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 2 OR NOT err MATCHES "unknown option --bogus")
  message(FATAL_ERROR "gallery --bogus: exit ${code}, errors '${err}'")
endif()
