#pragma once
#include "kit/Model.h"
