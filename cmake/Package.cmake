# The Debian package: `cmake --build --preset release --target package` makes
# build/release/velmora_<version>_amd64.deb with CPack's DEB generator, its dependencies
# found by dpkg-shlibdeps. What goes where:
#   /usr/bin                 velmora, velmora-services
#   /usr/libexec/velmora     velmora-bake (FluidSynth stays out of the game; see
#                            THIRD-PARTY-NOTICES.md)
#   /usr/share/velmora       the assets, and the songs' stems baked at packaging time
#   /usr/share/applications, icons/hicolor, metainfo   the desktop entry, icons, AppStream
#   /usr/share/man/man6      the manual pages, made from the programs' option tables
#   /usr/share/doc/velmora   copyright, changelog, the third-party notice
#   /usr/lib/systemd/system  velmora-services.service, disabled until enabled
#   /usr/share/lintian/overrides/velmora  lintian's one override, explained there
# The installed programs find everything relative to their own folder, so the package
# unpacked into any folder works too.
#
# Stems in the package rather than baked on a player's first start: they are 441 MB
# (24 WAV files; about 245 MB of the package with xz), against a first-start bake of
# 12 s on three cores that needs FluidSynth and the 145 MB Fluid (R3) SoundFont on every
# player's machine, and a copy in every user's cache. Shipped, the game starts at once,
# every user shares one copy, and the game never runs the baker for its own songs.

set(VELMORA_PACKAGE_DIR ${PROJECT_BINARY_DIR}/package-files)
set(VELMORA_APP_ID example.velmora.Velmora)

# The version has one source, project() in CMakeLists.txt: the changelog's newest entry
# must be for it, and gives the release date the AppStream file shows.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelogHead LIMIT_COUNT 1)
if(NOT changelogHead MATCHES "^velmora \\(([^)]+)\\)" OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: its newest entry is not for version ${PROJECT_VERSION} "
                      "(the version of project() in CMakeLists.txt); add one at its head")
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelogTrailers REGEX "^ -- ")
list(GET changelogTrailers 0 changelogTrailer)
if(NOT changelogTrailer MATCHES ", ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry's last line has no date such as \"Fri, 01 Jan 2027 \"")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1")
if(month LESS 10)
  set(month 0${month})
endif()
set(RELEASE_DATE ${year}-${month}-${day})
configure_file(${PROJECT_SOURCE_DIR}/packaging/${VELMORA_APP_ID}.metainfo.xml
               ${VELMORA_PACKAGE_DIR}/${VELMORA_APP_ID}.metainfo.xml @ONLY)

# The manual pages, from the programs' own option tables, and the changelog, both
# compressed as Debian keeps them (-n: no name or time stamp, so the bytes repeat).
set(manPages)
foreach(program velmora velmora-services)
  add_custom_command(OUTPUT ${VELMORA_PACKAGE_DIR}/${program}.6.gz
    COMMAND sh -c "\"$1\" --manual-page | gzip -9n > \"$2\"" sh $<TARGET_FILE:${program}>
            ${VELMORA_PACKAGE_DIR}/${program}.6.gz
    DEPENDS ${program}
    COMMENT "Manual page of ${program}" VERBATIM)
  list(APPEND manPages ${VELMORA_PACKAGE_DIR}/${program}.6.gz)
endforeach()
add_custom_command(OUTPUT ${VELMORA_PACKAGE_DIR}/changelog.gz
  COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${PROJECT_SOURCE_DIR}/packaging/changelog
          ${VELMORA_PACKAGE_DIR}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(package_files ALL DEPENDS ${manPages} ${VELMORA_PACKAGE_DIR}/changelog.gz)

install(TARGETS velmora velmora-services RUNTIME DESTINATION bin)
install(TARGETS velmora-bake RUNTIME DESTINATION libexec/velmora)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION share/velmora
        PATTERN "songs/src" EXCLUDE  # the composer's sources, not read by the game
        PATTERN "README.md" EXCLUDE)

# The stems, baked into the build folder when the package is made (events already baked
# there are skipped), then carried whole.
install(CODE "
  message(STATUS \"Baking the songs' stems into ${VELMORA_PACKAGE_DIR}/stems\")
  execute_process(COMMAND \"$<TARGET_FILE:velmora-bake>\" --assets \"${PROJECT_SOURCE_DIR}/assets\"
                          --cache-dir \"${VELMORA_PACKAGE_DIR}/stems\" --quiet RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR \"the stems did not bake (status \${status})\")
  endif()")
install(DIRECTORY ${VELMORA_PACKAGE_DIR}/stems/ DESTINATION share/velmora/stems)

# The icon: drawn once as SVG, rendered at the sizes desktops ask for.
foreach(size 48 128 256)
  install(CODE "
    file(MAKE_DIRECTORY \"${VELMORA_PACKAGE_DIR}/icons/${size}\")
    execute_process(COMMAND rsvg-convert -w ${size} -h ${size} -o \"${VELMORA_PACKAGE_DIR}/icons/${size}/${VELMORA_APP_ID}.png\"
                            \"${PROJECT_SOURCE_DIR}/packaging/velmora.svg\" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"rsvg-convert (package librsvg2-bin) could not draw the ${size} px icon\")
    endif()")
  install(FILES ${VELMORA_PACKAGE_DIR}/icons/${size}/${VELMORA_APP_ID}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velmora.svg DESTINATION share/icons/hicolor/scalable/apps
        RENAME ${VELMORA_APP_ID}.svg)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${VELMORA_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${VELMORA_PACKAGE_DIR}/${VELMORA_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${manPages} DESTINATION share/man/man6)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${VELMORA_PACKAGE_DIR}/changelog.gz
              ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.md
        DESTINATION share/doc/velmora)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velmora-services.service DESTINATION lib/systemd/system)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velmora.lintian-overrides DESTINATION share/lintian/overrides
        RENAME velmora)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "The Velmora developers <team@velmora.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "rhythm runner: catch the notes of a song as they sound\n"
    "A ball runs along a three-lane track while a song plays. Move it between the\n"
    "lanes with the keys, the mouse, touch or a gamepad to catch the notes as they\n"
    "sound and dodge the spikes; caught notes build a streak and points.\n"
    "\n"
    "Six songs, arrangements of public-domain music, in three difficulties, an\n"
    "endless mode that speeds the music up, your own songs imported from MIDI\n"
    "files, ball skins, English and Portuguese. The package also holds\n"
    "velmora-services, the game's own server for sign-in, achievements,\n"
    "leaderboards and saved games.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://velmora.example/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see: the font the game reads from /usr/share/fonts, and
# the OpenGL that libepoxy loads at run time. FluidSynth, which velmora-bake opens when
# a bake first needs it, and the Fluid (R3) SoundFont it renders with serve only to
# bake imported songs: the game plays its own without them, and velmora import says
# which package is missing.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, libgl1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libfluidsynth3")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fluid-soundfont-gm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/prerm ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# xz on the stems is most of the packaging time: every core the build may use.
set(CPACK_THREADS 0)
include(CPack)
