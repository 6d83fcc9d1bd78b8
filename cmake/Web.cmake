# The browser edition's build (the "web" preset: emscripten's clang for WebAssembly).
# Included by the top-level CMakeLists.txt when the toolchain is emscripten's.
#
# The same sources as the desktop build; the platform pieces that differ have a browser
# side in a web/ folder of their module (engine/*/src/web), chosen here and in the
# modules' CMakeLists.txt by EMSCRIPTEN. The game runs on threads as on the desktop (the
# mixer, the games service's worker), so everything is built with -pthread: the page
# then needs cross-origin isolation, which `velmora-services --web` serves.
#
# Debian's emscripten has a prebuilt system library cache and builds nothing into it
# (FROZEN_CACHE), so only variants it ships are used: threads, JavaScript exceptions,
# WebGL 2, html5, fetch, IDBFS.

set(VELMORA_WEB ON)

# Threads everywhere: a library built without them cannot be linked into a threaded program.
add_compile_options(-pthread)
add_link_options(-pthread)
# The engine catches what a scene builder or a component throws and logs it, as on the
# desktop; without exceptions a throw would end the whole page.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# A routine that awaits another hands over to it with a tail call (the symmetric
# transfer of engine/core Routine), which clang for WebAssembly builds only with the
# tail-call feature (browsers and node have had it since 2023).
add_compile_options(-mtail-call)
add_link_options(-mtail-call)
# libc++ 13 has the coroutine names under std::experimental only, which
# engine/core/Coroutine.h maps into std; clang says each time that it finds them there.
add_compile_options(-Wno-deprecated-experimental-coroutine)

# Debian's header-only libraries, seen through a folder that holds only them: the whole
# of /usr/include would bring the host's C library in front of the WebAssembly one.
set(VELMORA_WEB_INCLUDE ${CMAKE_BINARY_DIR}/web-include)
foreach(dir nlohmann stb)
  if(NOT EXISTS ${VELMORA_WEB_INCLUDE}/${dir})
    file(MAKE_DIRECTORY ${VELMORA_WEB_INCLUDE})
    file(CREATE_LINK /usr/include/${dir} ${VELMORA_WEB_INCLUDE}/${dir} SYMBOLIC)
  endif()
endforeach()
add_library(velmora_web_headers INTERFACE)
target_include_directories(velmora_web_headers SYSTEM INTERFACE ${VELMORA_WEB_INCLUDE})
add_library(nlohmann_json::nlohmann_json ALIAS velmora_web_headers)

# GoogleTest from Debian's sources, for the engine core's tests that run under node.
if(VELMORA_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  # Its own CMake file names the targets GTest::gtest and GTest::gtest_main.
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# node runs the tests: with the real file system (NODERAWFS), the environment of the
# process (tests/web/NodeEnv.js), and a few threads started before main so that a test
# that starts one and waits for it does not wait for the event loop.
find_program(VELMORA_NODE node REQUIRED)
set(VELMORA_WEB_TEST_LINK_OPTIONS
    -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sPTHREAD_POOL_SIZE=4
    "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/tests/web/NodeEnv.js")
# node 18 and later have fetch, which this emscripten's loader then takes for a browser's.
set(VELMORA_WEB_TEST_RUNNER ${VELMORA_NODE} --no-experimental-fetch)

# velmora_web_js_library(TARGET FILE): the page's side of a module, JavaScript that
# emscripten links into every program using TARGET; a change to it links them again.
function(velmora_web_js_library target file)
  target_link_options(${target} INTERFACE "SHELL:--js-library ${file}")
  set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_DEPENDS ${file})
endfunction()
