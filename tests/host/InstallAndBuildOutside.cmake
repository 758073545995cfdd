# Installs the build into a temporary prefix, builds the outside host
# against it, and runs both it and the installed kelmpen-host.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... [-DSANITIZE=... -DLSAN_OPTIONS=...]
#         -P InstallAndBuildOutside.cmake
# A sanitizer build installs instrumented libraries: the outside project is
# built with the same sanitizers, and its programs run with the libraries'
# leak list.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nfailed (${code}):\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# The project's list is kept under another name, so the tree's own build
# does not take it for one of its folders.
configure_file(${SOURCE_DIR}/tests/host/outside/OutsideProject.cmake ${WORK_DIR}/src/CMakeLists.txt COPYONLY)
configure_file(${SOURCE_DIR}/tests/host/outside/OutsideHost.cpp ${WORK_DIR}/src/OutsideHost.cpp COPYONLY)
set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=${SANITIZE}")
endif()
set(ENV{LSAN_OPTIONS} "${LSAN_OPTIONS}")
run(${CMAKE_COMMAND} -S ${WORK_DIR}/src -B ${WORK_DIR}/build -G Ninja
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_FLAGS=${flags} -DCMAKE_EXE_LINKER_FLAGS=${flags})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/outside_host)
if(NOT last_output MATCHES "control created")
  message(FATAL_ERROR "the outside host said: ${last_output}")
endif()

# The install put the type library and the toolbox bitmap beside the module,
# so registering it needs to write nothing there.
file(GLOB_RECURSE installed_module ${prefix}/libkelmpen.so)
get_filename_component(module_dir "${installed_module}" DIRECTORY)
foreach(name KELMPenControlLib.tlb KELMPenCtrl.png)
  if(NOT EXISTS ${module_dir}/${name})
    message(FATAL_ERROR "the install left out ${name} beside ${installed_module}")
  endif()
endforeach()

# The installed host registers the installed control privately and runs a script.
file(WRITE ${WORK_DIR}/check.js "control.PenWidth = 0.5; print('pen width', control.PenWidth > 0.4);\n")
run(${CMAKE_COMMAND} -E env KELM_REGISTRY=${WORK_DIR}/missing/registry
    ${prefix}/bin/kelmpen-host --headless ${WORK_DIR}/check.js)
if(NOT last_output MATCHES "pen width true")
  message(FATAL_ERROR "the installed host said: ${last_output}")
endif()
# So does a user who may not write anywhere in the prefix.
find_program(SETPRIV setpriv)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(SETPRIV AND uid STREQUAL "0")
  run(${SETPRIV} --reuid=65534 --regid=65534 --clear-groups
      ${CMAKE_COMMAND} -E env KELM_REGISTRY=${WORK_DIR}/missing/registry
      ${prefix}/bin/kelmpen-host --headless ${WORK_DIR}/check.js)
  if(NOT last_output MATCHES "pen width true")
    message(FATAL_ERROR "the installed host, run by nobody, said: ${last_output}")
  endif()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
