// game/ui AutoAlign: a marker the scene data puts on elements; it does nothing at any
// time. Kept so every element the interface was authored with has its behaviour.
#pragma once
#include "engine/core/Object.h"

class AutoAlign : public engine::Component {};
