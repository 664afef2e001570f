# Builds and runs a tiny project outside this one that uses the engine:
#   MODE=installed   installs the build's Development component into a
#                    prefix, uses it through find_package and through
#                    pkg-config;
#   MODE=subproject  takes the source tree in with add_subdirectory (and
#                    builds only the lower layers it needs).
# Its build folder stays between runs, so a second run only rebuilds what
# changed.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " line "${ARGN}")
    message(FATAL_ERROR "${line} failed (${rc}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# The program makes hello.dbf in its current folder and prints it back.
function(check_program program)
  set(folder "${WORK}/${MODE}-run")
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}")
  execute_process(COMMAND "${program}" WORKING_DIRECTORY "${folder}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "Großer Gott\n" OR NOT EXISTS "${folder}/hello.dbf")
    message(FATAL_ERROR "${program} printed \"${out}\" (status ${rc}): ${err}")
  endif()
endfunction()

set(flags)
if(LAUNCHER)
  list(APPEND flags "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}")
endif()
set(installed_flags)
if(SANITIZE)
  # The engine's libraries of this build carry the sanitizers' calls.
  list(APPEND installed_flags "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
endif()

if(MODE STREQUAL "installed")
  set(prefix "${WORK}/prefix")
  file(REMOVE_RECURSE "${prefix}")
  run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" --component Development)
  foreach(file include/dbf/dataset/dbf_dataset.h include/dbf/platform/paths.h lib/libdbf_dataset.a
               lib/cmake/dbf/dbfConfig.cmake lib/pkgconfig/dbf.pc)
    if(NOT EXISTS "${prefix}/${file}")
      message(FATAL_ERROR "cmake --install put no ${file} into ${prefix}")
    endif()
  endforeach()
  run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}/installed" -B "${WORK}/installed-build" -G "${GENERATOR}"
      "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_BUILD_TYPE=Debug ${flags} ${installed_flags})
  run("${CMAKE_COMMAND}" --build "${WORK}/installed-build")
  check_program("${WORK}/installed-build/hello_table")

  # The same program through pkg-config.
  set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
  run(pkg-config --cflags --libs dbf)
  string(STRIP "${run_output}" pc_flags)
  separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
  set(link_flags)
  if(SANITIZE)
    set(link_flags -fsanitize=address,undefined)
  endif()
  run("${CXX}" "${SOURCE_DIR}/hello_table.cpp" -o "${WORK}/hello_table_pc" ${pc_flags} ${link_flags})
  check_program("${WORK}/hello_table_pc")
elseif(MODE STREQUAL "subproject")
  run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}/subproject" -B "${WORK}/subproject-build" -G "${GENERATOR}"
      "-DDBF_SOURCE_DIR=${DBF_SOURCE_DIR}" -DCMAKE_BUILD_TYPE=Debug ${flags})
  # The lower layers only, to keep the build short.
  run("${CMAKE_COMMAND}" --build "${WORK}/subproject-build" --target hello_storage)
  run("${WORK}/subproject-build/hello_storage")
  if(NOT run_output STREQUAL "Großer Gott\n")
    message(FATAL_ERROR "hello_storage printed \"${run_output}\"")
  endif()
  # Only the engine is built for a project that takes it in.
  if(EXISTS "${WORK}/subproject-build/dbf/programs")
    message(FATAL_ERROR "the subproject built the programs too")
  endif()
else()
  message(FATAL_ERROR "MODE must be installed or subproject")
endif()
