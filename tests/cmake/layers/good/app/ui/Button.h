#pragma once
#include "app/snippetview/View.h"
#include "./support/Image.h"
