# Run at every build (cmake -P): writes VersionInfo.h with the project's version and,
# in a git checkout, what `git describe` says of it, touching the file only when the
# text changes so nothing rebuilds for nothing.
#   -DSOURCE_DIR=... -DOUTPUT=... -DVERSION=...
set(describe "")
find_program(GIT git)
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT}" describe --tags --always --dirty
                  WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE describe
                  RESULT_VARIABLE status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    set(describe "")
  endif()
endif()
set(text "// Made by cmake/Version.cmake at build time; do not edit.\n#pragma once\n#define VELMORA_VERSION \"${VERSION}\"\n#define VELMORA_GIT_DESCRIBE \"${describe}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
