#pragma once
#include <app/shell/Window.h>
