# The game's libraries and the table of allowed dependencies between them: the one
# place both the build (game/CMakeLists.txt) and the boundary test
# (cmake/CheckGameBoundaries.cmake) read them from.
#
# Each library is made of whole folders of game/ (every file in them, so new files
# join without an edit here) and of single files claimed from another folder; a file
# may include the headers of its own library and of the libraries its DEPS name,
# nothing else of the game. Every library may use the engine.
#
#   values    core's values shared by every subsystem (GameVariables, the run types)
#   effects   object effects
#   audio     music controller, sound settings, marker display
#   ui        the interface animation kit and the settings panels
#   songs     chart's song data: definitions, records, the registry, the asset folder
#   services  games service and cloud save
#   run       the run controller and everything that reports to it, which it calls
#             in turn: core, chart's spawner and notes, player, scoring, menus,
#             cosmetics (one library while they include each other)
#   autoplay  the host's autoplay and note-sync meter, which the game scene adds to a
#             run when the host asks for them
#   replay    the record of a run: the replay format, its reader and writer, the input
#             log a run fills, the chart's hash
#   scenes    the scene data that wires the behaviours
#   tools     the host's tools that play whole runs (the feel sweep)
#
# A new dependency is one more name in a DEPS line; a new folder is one more name in a
# FOLDERS line (a folder no library names stops the build).
set(GAME_LIBRARIES values effects audio ui songs services run autoplay replay scenes tools)

set(GAME_values_FILES core/GameVariables.cpp core/GameVariables.h core/RunTypes.h)
set(GAME_values_DEPS)

set(GAME_effects_FOLDERS effects)
set(GAME_effects_DEPS)

set(GAME_audio_FOLDERS audio)
set(GAME_audio_DEPS values)

set(GAME_ui_FOLDERS ui)
set(GAME_ui_DEPS values)

set(GAME_songs_FILES chart/SongInfo.cpp chart/SongInfo.h chart/SongRegistry.cpp chart/SongRegistry.h
                     chart/AssetFolder.cpp chart/AssetFolder.h chart/ChartList.h)
set(GAME_songs_DEPS values)

set(GAME_services_FOLDERS services)
set(GAME_services_DEPS values songs)

set(GAME_run_FOLDERS core chart player scoring menus cosmetics)
set(GAME_run_DEPS values songs audio ui effects services)

set(GAME_autoplay_FILES player/Autoplay.cpp player/Autoplay.h)
set(GAME_autoplay_DEPS values songs audio ui effects services run)

set(GAME_replay_FOLDERS replay)
set(GAME_replay_DEPS values songs)

set(GAME_scenes_FOLDERS scenes)
set(GAME_scenes_DEPS values songs audio ui effects services run autoplay)

set(GAME_tools_FILES player/Feel.cpp player/Feel.h)
set(GAME_tools_DEPS values songs audio ui effects services run autoplay scenes)

# game_library_of(OUT "core/GameController.cpp"): the library a file (relative to
# game/) belongs to, or "" when no library names its folder.
function(game_library_of out file)
  foreach(lib ${GAME_LIBRARIES})
    if(file IN_LIST GAME_${lib}_FILES)
      set(${out} ${lib} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  string(REGEX REPLACE "/.*" "" folder "${file}")
  foreach(lib ${GAME_LIBRARIES})
    if(folder IN_LIST GAME_${lib}_FOLDERS)
      set(${out} ${lib} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()
