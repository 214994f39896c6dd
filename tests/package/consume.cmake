# Installs the build tree into a fresh prefix, then builds the consumer against it, once through
# find_package(klib 1.0) (and a refused 2.0) and (where pkg-config runs natively) once as C through klib.pc, and runs both.
# Variables: BUILD (the build tree), SOURCE (this folder), WORK (scratch), TOOLCHAIN (may be empty),
# EMULATOR (a list, may be empty), C_COMPILER.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
foreach(f include/klib/klib.h include/klib/kfile.h lib/cmake/klib/klibConfig.cmake lib/cmake/klib/klibConfigVersion.cmake
          lib/pkgconfig/klib.pc)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# The Windows build puts the program beside its README at the top, as its zip holds it.
file(GLOB programs ${prefix}/bin/twinlift* ${prefix}/twinlift*)
file(GLOB libraries ${prefix}/lib*/libklib.a)
if(NOT programs OR NOT libraries)
  message(FATAL_ERROR "twinlift or libklib.a not installed")
endif()

# klib_DIR as well: a cross toolchain searches packages only under its own root.
set(config -S ${SOURCE}/consumer -DCMAKE_PREFIX_PATH=${prefix} -Dklib_DIR=${prefix}/lib/cmake/klib
           -DCMAKE_BUILD_TYPE=Release)
if(TOOLCHAIN)
  list(APPEND config -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
run(${CMAKE_COMMAND} ${config} -B ${WORK}/build)
run(${CMAKE_COMMAND} --build ${WORK}/build)
file(GLOB consumer ${WORK}/build/consumer ${WORK}/build/consumer.exe)
run(${EMULATOR} ${consumer})
if(NOT last_output MATCHES "consumer ok")
  message(FATAL_ERROR "the consumer said: ${last_output}")
endif()
if(TOOLCHAIN)
  # Not one MinGW run-time DLL: the program must run on a Windows that has none.
  execute_process(COMMAND x86_64-w64-mingw32-objdump -p ${consumer} OUTPUT_VARIABLE imports)
  if(imports MATCHES "DLL Name: (libstdc|libgcc|libwinpthread)[^\n]*")
    message(FATAL_ERROR "the consumer needs ${CMAKE_MATCH_0}")
  endif()
endif()
# The package says which version it is: a later major version is not this one.
execute_process(COMMAND ${CMAKE_COMMAND} ${config} -B ${WORK}/build2 -DKLIB_WANTED=2.0
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "compatible[ \n]+with requested version")
  message(FATAL_ERROR "find_package(klib 2.0) was not refused by version (${rc}):\n${err}")
endif()

if(NOT TOOLCHAIN)
  # The C program of the C test, built from the pkg-config file alone.
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
  execute_process(COMMAND pkg-config --cflags --libs klib OUTPUT_VARIABLE flags RESULT_VARIABLE rc
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know klib")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(${C_COMPILER} -std=c99 -o ${WORK}/capi ${SOURCE}/../capi/capi_test.c ${flags})
  run(${WORK}/capi)
endif()
message(STATUS "installed package consumed")
