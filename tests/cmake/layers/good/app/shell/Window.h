#pragma once
#include <app/editor/Canvas.h>
#include "../timeline/Track.h"
#include "app/inspector/Sheet.h"
#include "Window.h"
