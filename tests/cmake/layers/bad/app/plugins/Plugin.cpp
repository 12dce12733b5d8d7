#include "app/ui/Button.h"
