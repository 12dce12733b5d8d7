#pragma once
#include "../Button.h"
