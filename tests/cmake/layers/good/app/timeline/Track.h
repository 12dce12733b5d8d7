#pragma once
#include	"app/ui/Button.h"
