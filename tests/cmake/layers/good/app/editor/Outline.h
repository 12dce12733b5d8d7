#pragma once
#include "../ui/Button.h"
