# The boundary test of the game's libraries: every `#include "game/..."` in the game's
# sources must name a header of the file's own library or of one its table entry lists
# (game/Boundaries.cmake). Run as
#   cmake -DGAME_DIR=<folder holding the game's subsystem folders> -DTABLE=game/Boundaries.cmake -P cmake/CheckGameBoundaries.cmake
# Prints one line per include that crosses a boundary the table does not list, and
# fails when there is any.
cmake_minimum_required(VERSION 3.25)
include(${TABLE})

file(GLOB files RELATIVE ${GAME_DIR} ${GAME_DIR}/*/*.cpp ${GAME_DIR}/*/*.h)
set(crossings 0)
set(checked 0)
foreach(file ${files})
  game_library_of(lib ${file})
  if(lib STREQUAL "")
    message("boundary: game/${file}: no library takes its folder")
    math(EXPR crossings "${crossings} + 1")
    continue()
  endif()
  # A quoted include that climbs out of its folder would find any library's header
  # beside the file, past the include folders the compiler is given: refused as such.
  file(STRINGS ${GAME_DIR}/${file} climbs REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\\.\\./")
  foreach(line ${climbs})
    message("boundary: game/${file}: ${line}: name a game header as \"game/<folder>/X.h\"")
    math(EXPR crossings "${crossings} + 1")
  endforeach()
  file(STRINGS ${GAME_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"game/")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"game/([^\"]+)\".*" "\\1" target "${line}")
    math(EXPR checked "${checked} + 1")
    game_library_of(to ${target})
    if(to STREQUAL lib OR to IN_LIST GAME_${lib}_DEPS)
      continue()
    endif()
    if(to STREQUAL "")
      set(to "no library")
    endif()
    message("boundary: game/${file} includes game/${target}: ${lib} may not use ${to}")
    math(EXPR crossings "${crossings} + 1")
  endforeach()
endforeach()
if(crossings GREATER 0)
  message(FATAL_ERROR "${crossings} include(s) cross a boundary the table in ${TABLE} does not list")
endif()
message("boundary: ${checked} includes of the game checked, none crosses a boundary")
