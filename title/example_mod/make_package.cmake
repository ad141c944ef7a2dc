# Fills the example package's manifest with the demo dump's identity (the
# header the build made from the ROM) and packs it as a .snesmod: a ZIP
# archive with manifest.toml at its root.
# cmake -DTEMPLATE=... -DIDENTITY=... -DWORK=... -DPACKAGE=... -P make_package.cmake
file(READ ${IDENTITY} identity)
if(NOT identity MATCHES "TITLE_ROM_SHA256_HEX \"([0-9a-f]+)\"")
  message(FATAL_ERROR "no ROM SHA-256 in ${IDENTITY}")
endif()
set(ROM_SHA256 ${CMAKE_MATCH_1})
if(NOT identity MATCHES "TITLE_MODS_GAME_ID \"([^\"]+)\"")
  message(FATAL_ERROR "no mods game id in ${IDENTITY}")
endif()
set(GAME_ID ${CMAKE_MATCH_1})
file(REMOVE_RECURSE ${WORK})
configure_file(${TEMPLATE} ${WORK}/manifest.toml @ONLY)
get_filename_component(folder ${PACKAGE} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${PACKAGE}.tmp --format=zip manifest.toml
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "cannot pack ${PACKAGE}")
endif()
file(RENAME ${PACKAGE}.tmp ${PACKAGE})
