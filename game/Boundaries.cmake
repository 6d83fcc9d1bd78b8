# The game's libraries and the table of allowed dependencies between them: the one
# place both the build (game/CMakeLists.txt) and the boundary test
# (cmake/CheckGameBoundaries.cmake) read them from.
#
# Each library is made of whole folders of game/ (every file in them, so new files
# join without an edit here) and of single files claimed from another folder; a file
# may include the headers of its own library and of the libraries its DEPS name,
# nothing else of the game. Every library may use the engine.
#
#   values    the values shared by every subsystem: GameVariables, the run types and
#             tuning, the interface the track reports to (RunReports), the run's
#             result (RunResult), the scene names
#   effects   object effects
#   audio     music controller, sound settings, marker display
#   ui        the interface animation kit and the settings panels
#   songs     the song data (chart/): definitions, records, the registry, the asset
#             folder, the chart loader
#   services  games service and cloud save
#   flow      the scene flow: the loading screen and the switches that pass it
#   cosmetics skins, sky themes, material and mesh helpers
#   track     what runs on the track and reports to the run (track/: the spawner, the
#             notes, the starting point, the track objects; player/: the ball, touch
#             input, camera, calibration; scoring/: points and pickups)
#   run       the run controller (core/), which implements what the track reports to
#   menus     the menus and the results screens
#   autoplay  the host's autoplay and note-sync meter, which the game scene adds to a
#             run when the host asks for them
#   replay    the record of a run: the replay format, its reader and writer, the input
#             log a run fills, the chart's hash
#   scenes    the scene data that wires the behaviours
#   feel      the host's tool that plays whole runs (the feel sweep)
#
# A new dependency is one more name in a DEPS line; a new folder is one more name in a
# FOLDERS line (a folder no library names stops the build).
set(GAME_LIBRARIES values effects audio ui songs services flow cosmetics track run menus autoplay replay scenes feel)

set(GAME_values_FOLDERS values)
set(GAME_values_DEPS)

set(GAME_effects_FOLDERS effects)
set(GAME_effects_DEPS values)

set(GAME_audio_FOLDERS audio)
set(GAME_audio_DEPS values)

set(GAME_ui_FOLDERS ui)
set(GAME_ui_DEPS values)

set(GAME_songs_FOLDERS chart)
set(GAME_songs_DEPS values)

set(GAME_services_FOLDERS services)
set(GAME_services_DEPS values songs)

set(GAME_flow_FOLDERS flow)
set(GAME_flow_DEPS values)

set(GAME_cosmetics_FOLDERS cosmetics)
set(GAME_cosmetics_DEPS values effects ui flow)

set(GAME_track_FOLDERS track player scoring)
set(GAME_track_DEPS values songs audio ui effects cosmetics)

set(GAME_run_FOLDERS core)
set(GAME_run_DEPS values songs audio ui effects services flow cosmetics track)

set(GAME_menus_FOLDERS menus)
set(GAME_menus_DEPS values songs audio ui effects services flow cosmetics track run)

set(GAME_autoplay_FOLDERS autoplay)
set(GAME_autoplay_DEPS values songs audio track)

set(GAME_replay_FOLDERS replay)
set(GAME_replay_DEPS values songs)

set(GAME_scenes_FOLDERS scenes)
set(GAME_scenes_DEPS values songs audio ui effects services flow cosmetics track run menus autoplay)

set(GAME_feel_FOLDERS feel)
set(GAME_feel_DEPS values songs audio ui effects services flow cosmetics track run menus autoplay scenes)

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
