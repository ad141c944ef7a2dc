# Assembles the demo ROM a second time from its sources and compares.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(step
    "${CA65};--cpu;65816;-o;${WORK}/main.o;${ROM_DIR}/main.s"
    "${CA65};--cpu;65816;-o;${WORK}/spc_program.o;${ROM_DIR}/spc_program.s"
    "${LD65};-C;${ROM_DIR}/lumen.cfg;-o;${WORK}/linked.sfc;${WORK}/main.o;${WORK}/spc_program.o"
    "${TOOL};${WORK}/linked.sfc;${WORK}/rom.sfc;${WORK}/identity.h;${PROGRAM}")
  execute_process(COMMAND ${step} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "step failed (${rc}): ${step}")
  endif()
endforeach()
file(SHA256 ${ROM} built_sha)
file(SHA256 ${WORK}/rom.sfc again_sha)
if(NOT built_sha STREQUAL again_sha)
  message(FATAL_ERROR "the demo ROM is not reproducible: ${built_sha} vs ${again_sha}")
endif()
file(READ ${IDENTITY} built_identity)
file(READ ${WORK}/identity.h again_identity)
if(NOT built_identity STREQUAL again_identity)
  message(FATAL_ERROR "the identity header differs between two builds")
endif()
string(FIND "${built_identity}" "\"${built_sha}\"" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the identity header does not record the image's SHA-256 ${built_sha}")
endif()
message(STATUS "demo ROM ${built_sha}")
