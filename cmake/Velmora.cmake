# Shared helpers for the project's CMake files.

# Warnings for every target of ours.
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # g++ 12 warns of overlapping copies inside std::string's operator+ when it inlines
  # "text" + std::string (a known false alarm of that release); the warning says
  # nothing about our code there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt, so a new
# module or test folder needs no edit of its parent.
function(velmora_add_child_dirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# velmora_engine_module(NAME core SOURCES ... DEPS ...) makes the library engine_<NAME>
# with its public headers in include/ (included as "engine/<NAME>/X.h").
function(velmora_engine_module)
  cmake_parse_arguments(M "" "NAME" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(engine_${M_NAME} STATIC ${M_SOURCES})
  target_include_directories(engine_${M_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(engine_${M_NAME} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  velmora_warnings(engine_${M_NAME})
endfunction()

# velmora_add_test(NAME name SOURCES ... LIBS ... [ENV VAR=value ...] [SERIAL]) makes a
# GoogleTest executable and registers its cases with CTest. SERIAL cases run with nothing
# else beside them: those that play in real time (a sound device) and would miss their
# deadlines on a loaded machine.
find_package(GTest QUIET)
include(GoogleTest)
function(velmora_add_test)
  cmake_parse_arguments(T "SERIAL" "NAME" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  velmora_warnings(${T_NAME})
  # Discovered tests take their properties one list item at a time, which splits an
  # ENVIRONMENT of several variables; running them through "cmake -E env" does not.
  set(runner "${CMAKE_COMMAND};-E;env;VELMORA_ASSETS=${PROJECT_SOURCE_DIR}/assets;SDL_AUDIODRIVER=dummy;${T_ENV}")
  if(EMSCRIPTEN)
    # The web build's tests run under node (cmake/Web.cmake).
    target_link_options(${T_NAME} PRIVATE ${VELMORA_WEB_TEST_LINK_OPTIONS})
    set_property(TARGET ${T_NAME} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/tests/web/NodeEnv.js)
    list(APPEND runner ${VELMORA_WEB_TEST_RUNNER})
  endif()
  set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${runner}")
  if(T_SERIAL)
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# velmora_add_bench(NAME name SOURCES ... LIBS ...) makes a Google Benchmark executable.
find_package(benchmark QUIET)
function(velmora_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${B_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/bench/kit)
  velmora_warnings(${B_NAME})
endfunction()
