#pragma once
#include "app/editor/Canvas.h"
