# Profile-guided optimisation of the program code and link-time optimisation
# of tscmd (GCC, optimized builds).
#
# The compressor's time goes to branchy parsing, rule and interpreter code,
# where the compiler's guesses of which branch is taken and which function is
# worth inlining decide much of the speed. With a profile of real runs GCC
# lays the hot paths out straight and keeps the cold ones apart, and with
# link-time optimisation inlines across source files where the profile shows
# it pays: tscmd compresses real pages some 16 % faster (style sheets and
# scripts of their own less, as the training pages hold little of them).
#
# The profile is made inside the build, from the same sources:
#   1. a second build of tscmd with instrumentation, in
#      <build>/profile-training/build (configured with TESSALY_PROFILE_GENERATE
#      set and the compiler flags of this build, no tests or benchmarks);
#   2. that program compresses the training pages (the example site and the
#      page fixtures of the tests) with every engine data file of data/;
#   3. the program code of this build is compiled with the recorded profile.
# Object files are named relative to each build's folder
# (-fprofile-prefix-path), so both builds find the same profile files.
#
# Whenever the sources of the program change, step 1 rebuilds what changed
# and steps 2 and 3 run again: the whole program code is compiled anew (the
# counts of a run depend on where memory lies, so a new profile always
# differs a little). TESSALY_PGO=OFF gives the plain build (quicker to rebuild
# while working on the engine).

option(TESSALY_PGO "Optimize the program code with a profile of training runs (GCC, optimized builds)" ON)
set(TESSALY_PROFILE_GENERATE "" CACHE PATH
    "Set by the training build: the folder its instrumented program writes the profile to")

set(tessalyProfileFolder "${CMAKE_BINARY_DIR}/profile-training/profile")
set(tessalyProfileStamp "${tessalyProfileFolder}/profile.stamp")

if(TESSALY_PROFILE_GENERATE)
    list(APPEND TESSALY_PROGRAM_OPTIMIZATION -fprofile-generate=${TESSALY_PROFILE_GENERATE}
         -fprofile-prefix-path=${CMAKE_BINARY_DIR} -fprofile-update=prefer-atomic)
    add_link_options(-fprofile-generate=${TESSALY_PROFILE_GENERATE})
    set(tessalyUseProfile OFF)
elseif(TESSALY_PGO AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT TESSALY_SANITIZE AND NOT TESSALY_FUZZ
       AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    # Functions the training never ran are still optimized as usual. The
    # objects carry the compiler's intermediate code beside the machine code:
    # tscmd is linked with link-time optimisation, which inlines the hot
    # paths across source files as the profile shows them; the tests and
    # benchmarks link the machine code.
    list(APPEND TESSALY_PROGRAM_OPTIMIZATION -fprofile-use=${tessalyProfileFolder}
         -fprofile-prefix-path=${CMAKE_BINARY_DIR} -fprofile-partial-training -flto=auto -ffat-lto-objects)
    # Every other program links the machine code: without -fno-lto GCC's
    # linker plugin would optimise each of them at link time, slowly. (GCC
    # takes no link-time optimisation at all once -fno-lto is given, wherever
    # it stands, so tscmd must not get it.)
    add_link_options("$<$<NOT:$<STREQUAL:$<TARGET_PROPERTY:NAME>,tscmd>>:-fno-lto>")
    set(tessalyUseProfile ON)
else()
    set(tessalyUseProfile OFF)
endif()

# Called once every program target exists: builds the training program,
# records the profile, and makes the targets' objects depend on it.
function(tessaly_use_profile)
    if(NOT tessalyUseProfile)
        return()
    endif()
    include(ExternalProject)
    set(trainingBuild "${CMAKE_BINARY_DIR}/profile-training/build")
    set(trainingProgram "${trainingBuild}/bin/tscmd")
    ExternalProject_Add(tscmd_training_build
        SOURCE_DIR "${CMAKE_SOURCE_DIR}"
        BINARY_DIR "${trainingBuild}"
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
                   -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
                   # The same flags, or the profile would not fit the code.
                   "-DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}"
                   -DTESSALY_TESTS=OFF -DTESSALY_BENCH=OFF -DTESSALY_PGO=OFF
                   -DTESSALY_PROFILE_GENERATE=${CMAKE_BINARY_DIR}/profile-training/raw
        BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target tscmd
        BUILD_ALWAYS ON
        BUILD_BYPRODUCTS "${trainingProgram}"
        INSTALL_COMMAND "")

    file(GLOB engineFiles CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/data/*.tse")
    file(GLOB_RECURSE trainingPages CONFIGURE_DEPENDS
         "${CMAKE_SOURCE_DIR}/examples/site/*"
         "${CMAKE_SOURCE_DIR}/tests/pages/fixtures/*"
         "${CMAKE_SOURCE_DIR}/tests/pages/strong-fixtures/*")
    set(trainingList "${CMAKE_BINARY_DIR}/profile-training/pages.lst")
    list(JOIN trainingPages "\n" listText)
    file(WRITE "${trainingList}.new" "${listText}\n")
    file(COPY_FILE "${trainingList}.new" "${trainingList}" ONLY_IF_DIFFERENT)
    file(REMOVE "${trainingList}.new")

    add_custom_command(
        OUTPUT "${tessalyProfileStamp}"
        COMMAND ${CMAKE_COMMAND} "-DPROGRAM=${trainingProgram}" "-DENGINES=${CMAKE_SOURCE_DIR}/data"
                "-DLIST=${trainingList}" "-DRAW=${CMAKE_BINARY_DIR}/profile-training/raw"
                "-DPROFILE=${tessalyProfileFolder}" "-DSTAMP=${tessalyProfileStamp}"
                "-DWORK=${CMAKE_BINARY_DIR}/profile-training/out"
                -P "${CMAKE_SOURCE_DIR}/cmake/TrainProfile.cmake"
        DEPENDS tscmd_training_build "${trainingProgram}" "${trainingList}" ${engineFiles} ${trainingPages}
                "${CMAKE_SOURCE_DIR}/cmake/TrainProfile.cmake"
        COMMENT "Recording tscmd's profile on the training pages"
        VERBATIM)
    add_custom_target(tscmd_profile DEPENDS "${tessalyProfileStamp}")

    target_link_options(tscmd PRIVATE -flto=auto -O3)
    foreach(target IN LISTS ARGN)
        add_dependencies(${target} tscmd_profile)
        get_target_property(sources ${target} SOURCES)
        get_target_property(folder ${target} SOURCE_DIR)
        list(TRANSFORM sources PREPEND "${folder}/" REGEX "^[^/]")
        set_source_files_properties(${sources} TARGET_DIRECTORY ${target}
                                    PROPERTIES OBJECT_DEPENDS "${tessalyProfileStamp}")
    endforeach()
endfunction()
