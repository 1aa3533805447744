# Configures a copy of the project with one file taken away and expects configuring to fail with a
# message that names the file: its name, and its folder (in its path, or as the folder of the
# CMakeLists.txt that lists it).
# -DSOURCE=<project folder> -DWORK=<scratch folder> -DMISSING=<path inside the project> -DGENERATOR=<generator>
foreach(var SOURCE WORK MISSING GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

set(copy ${WORK}/source)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${copy})
# Everything but the version control folder and build trees (folders that hold a CMakeCache.txt).
file(GLOB entries LIST_DIRECTORIES true ${SOURCE}/* ${SOURCE}/.[!.]*)
foreach(entry ${entries})
  get_filename_component(name ${entry} NAME)
  if(NOT name STREQUAL ".git" AND NOT EXISTS ${entry}/CMakeCache.txt)
    file(COPY ${entry} DESTINATION ${copy})
  endif()
endforeach()

if(NOT EXISTS ${copy}/${MISSING})
  message(FATAL_ERROR "the project has no file ${MISSING}")
endif()
file(REMOVE ${copy}/${MISSING})

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${copy} -B ${WORK}/build -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Debug -DVELOMET_TESTS=OFF
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
file(REMOVE_RECURSE ${WORK})
if(result EQUAL 0)
  message(FATAL_ERROR "configuring without ${MISSING} succeeded:\n${output}")
endif()
get_filename_component(name ${MISSING} NAME)
get_filename_component(folder ${MISSING} DIRECTORY)
string(FIND "${output}" "CMake Error at " error)
string(FIND "${output}" "${name}" named)
string(FIND "${output}" "${folder}/" placed)
if(error EQUAL -1 OR named EQUAL -1 OR placed EQUAL -1)
  message(FATAL_ERROR "configuring without ${MISSING} failed without naming it:\n${output}")
endif()
message(STATUS "configuring without ${MISSING} failed, naming it")
