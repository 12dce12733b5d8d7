#pragma once
#  include <app/ui/Button.h>
#include "Outline.h"
// #include "app/shell/Window.h" (a comment, not an include)
#include <QString>
