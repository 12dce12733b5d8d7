#include "app/shell/Window.h"
#include "shell/Window.h"
