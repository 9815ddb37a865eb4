# Runs the program on every testdata/NAME.xqf and compares its standard output
# byte for byte with testdata/NAME.expected. A file whose name starts with
# "big5" is converted with BIG5, every other one with GBK.
#   cmake -DPELORIN=exe [-DEMULATOR=wine] -DTESTDATA=dir -DWORK=dir -P cli_test.cmake
file(GLOB games "${TESTDATA}/*.xqf")
if(NOT games)
  message(FATAL_ERROR "no game in ${TESTDATA}")
endif()
file(MAKE_DIRECTORY "${WORK}")
set(failed 0)
foreach(game IN LISTS games)
  get_filename_component(name "${game}" NAME_WE)
  set(codeWord GBK)
  if(name MATCHES "^big5")
    set(codeWord BIG5)
  endif()
  set(actual "${WORK}/${name}.out")
  execute_process(
    COMMAND ${EMULATOR} "${PELORIN}" ${codeWord} "${game}"
    OUTPUT_FILE "${actual}"
    RESULT_VARIABLE exitCode)
  if(NOT exitCode EQUAL 0)
    message(SEND_ERROR "${name}: exit code ${exitCode}")
    set(failed 1)
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E compare_files "${actual}"
            "${TESTDATA}/${name}.expected"
    RESULT_VARIABLE different)
  if(different)
    message(SEND_ERROR "${name}: output differs from ${name}.expected")
    set(failed 1)
  else()
    message(STATUS "${name}: ok")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "cli_test failed")
endif()
