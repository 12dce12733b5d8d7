#include "../inspector/Sheet.h"
