// game/scenes SyncPanel: the note-sync setting (the slider "Slider notes sync" with its
// value, the tap test that finds the amount) and the about screen (version, the maker's
// site, rating the game), built from the kit for the game's pause panel and the main
// menu's settings alike.
// Depends on the kit, MapCorrection, TapCalibration and the about behaviours.
#pragma once
#include "engine/core/Ref.h"
#include "game/scenes/SceneKit.h"

class MapCorrection;
class TapCalibration;

struct SyncControls {
    engine::Slider& slider;
    MapCorrection& sliderSide;  // the slider instance; its outro is the scene's map
    engine::Text& value;
    engine::Button& tapTest;
    engine::Button& about;
};

// The map object "Map  Basics" with the map instance of the calibration, under `parent`
// (the scene root when null). What it carries is shifted by the stored amount.
MapCorrection& BuildSyncMap(engine::Scene& s, engine::Transform* parent = nullptr);

// A column of two rows at `at`: the sync slider with its value, then the "Tap test" and
// "About" buttons. The slider hands its amount to `map`.
SyncControls BuildSyncSettings(kit::Kit& k, engine::Transform& parent, const kit::Place& at, MapCorrection& map);

// Full-screen panels over `ui`, opened by the two buttons; each has a button back.
TapCalibration& BuildTapTestScreen(kit::Kit& k, engine::Transform& ui, SyncControls& sync);
engine::Object& BuildAboutScreen(kit::Kit& k, engine::Transform& ui, SyncControls& sync);
