# The browser edition's page: the game's host (Host.cpp, with the window host of
# engine/gl/src/web) built as velmora.js and velmora.wasm into build/web/dist, with the
# page (index.html, page.js), the asset data packed into velmora.data, and the songs'
# stems encoded for the web in dist/stems when a desktop build is there to bake them.
# No sub-commands: the tools stay on the desktop.
set(VELMORA_DIST ${CMAKE_BINARY_DIR}/dist)

add_executable(velmora ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp ${CMAKE_CURRENT_SOURCE_DIR}/Host.cpp
                       ${CMAKE_CURRENT_SOURCE_DIR}/Command.cpp)
target_include_directories(velmora PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(velmora PRIVATE game engine_gl engine_services)
velmora_warnings(velmora)
set_target_properties(velmora PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELMORA_DIST})

# What the game reads from its asset folder at run time, packed for the page's file
# system under /assets (the host finds "assets" from the page's root folder), and the
# two fonts at the path the desktop has them. Not packed: what only the tools read
# (the arrangements the bake renders, the composer's song sources) and the prose.
set(assets ${PROJECT_SOURCE_DIR}/assets)
set(fonts /usr/share/fonts/truetype/dejavu)
target_link_options(velmora PRIVATE
  "SHELL:--preload-file ${assets}@/assets"
  "SHELL:--exclude-file ${assets}/arrangements"
  "SHELL:--exclude-file ${assets}/songs/src"
  "SHELL:--exclude-file *.md"
  "SHELL:--preload-file ${fonts}/DejaVuSans.ttf@${fonts}/DejaVuSans.ttf"
  "SHELL:--preload-file ${fonts}/DejaVuSans-Bold.ttf@${fonts}/DejaVuSans-Bold.ttf"
  # The mixer's thread and the games service's worker, started before the game so that
  # neither waits for the page to make one.
  -sPTHREAD_POOL_SIZE=4
  # The game starts at 64 MB and grows as a song's stems arrive (about 60 MB a song).
  -sINITIAL_MEMORY=64MB -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB
  -sENVIRONMENT=web,worker
  # The page's data folder (the games service's session) is kept in IndexedDB.
  -lidbfs.js
  -sEXPORTED_RUNTIME_METHODS=FS,IDBFS,ENV,addRunDependency,removeRunDependency
  -sINCOMING_MODULE_JS_API=arguments,preRun,print,printErr,locateFile,monitorRunDependencies,setStatus,noInitialRun,canvas
)
set_property(TARGET velmora APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/index.html)

# The page's own files, copied beside the program.
foreach(file index.html page.js)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/web/${file} ${VELMORA_DIST}/${file} COPYONLY)
endforeach()

# The songs' stems for the web, when a desktop build of velmora can bake them (the
# browser cannot): the bake into a cache of this build's own, then the encoding. Without
# one the page plays silent; `./play` or the release preset makes one.
set(VELMORA_DESKTOP_TOOL ${PROJECT_SOURCE_DIR}/build/release/app/velmora CACHE FILEPATH
    "a desktop velmora that bakes and encodes the stems for the page")
if(EXISTS ${VELMORA_DESKTOP_TOOL})
  add_custom_target(web_stems ALL
    COMMAND ${VELMORA_DESKTOP_TOOL} bake --quiet --assets ${assets} --cache-dir ${CMAKE_BINARY_DIR}/stem-cache
    COMMAND ${VELMORA_DESKTOP_TOOL} web-stems --quiet --assets ${assets} --cache-dir ${CMAKE_BINARY_DIR}/stem-cache
            --out ${VELMORA_DIST}/stems
    COMMENT "The songs' stems, baked and encoded for the web"
    VERBATIM USES_TERMINAL)
else()
  message(STATUS "No desktop velmora at ${VELMORA_DESKTOP_TOOL}: the page's stems are not made (build the release preset first)")
endif()
