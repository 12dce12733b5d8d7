#include "../../shell/Window.h"
