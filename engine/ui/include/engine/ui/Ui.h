// engine/ui: interface controls as components (rectangles, canvases, group opacity,
// text with colour markup, images, buttons, toggles, sliders, dropdowns, text fields), a layout that
// keeps blocks on screen at any aspect ratio, and animation curves; layout and touch handling work without a renderer, which only reads them.
// Depends on engine/core and engine/input (screen size and touches).
#pragma once
#include "engine/ui/AnimationCurve.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/FlowLayout.h"
#include "engine/ui/Focus.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GroupOpacity.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/StackLayout.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextField.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiEvents.h"
#include "engine/ui/UiLayout.h"
#include "engine/ui/UiRect.h"
