// engine/core: the platform layer's base. Objects with a transform and components,
// scenes and their switching, the frame loop and its clock, timed routines, event
// hooks, the log, the random generator, the preference store and the registry of
// shared data assets. Depends on the standard library and SQLite only.
#pragma once
#include "engine/core/App.h"
#include "engine/core/Assets.h"
#include "engine/core/Event.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Prefs.h"
#include "engine/core/Random.h"
#include "engine/core/Ref.h"
#include "engine/core/Resettable.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
