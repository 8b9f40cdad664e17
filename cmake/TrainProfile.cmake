# Records tscmd's profile: runs the instrumented program (PROGRAM) over the
# training list (LIST) once with every engine data file in ENGINES, writing
# below WORK, then puts the profile files it left in RAW in place of those in
# PROFILE and touches STAMP there.
cmake_minimum_required(VERSION 3.25)
foreach(name PROGRAM ENGINES LIST RAW PROFILE STAMP WORK)
    if(NOT DEFINED ${name})
        message(FATAL_ERROR "TrainProfile.cmake needs -D${name}=...")
    endif()
endforeach()

file(REMOVE_RECURSE "${RAW}" "${WORK}")
file(GLOB engines "${ENGINES}/*.tse")
if(NOT engines)
    message(FATAL_ERROR "No engine data file in ${ENGINES}")
endif()
foreach(engine IN LISTS engines)
    get_filename_component(name "${engine}" NAME_WE)
    execute_process(COMMAND "${PROGRAM}" "${engine}" "${LIST}" "${WORK}/${name}"
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "The training run with ${engine} failed (${result}):\n${errors}")
    endif()
endforeach()

file(GLOB made "${RAW}/*.gcda")
if(NOT made)
    message(FATAL_ERROR "The training runs left no profile in ${RAW}")
endif()
file(REMOVE_RECURSE "${PROFILE}")
file(RENAME "${RAW}" "${PROFILE}")
file(TOUCH "${STAMP}")
