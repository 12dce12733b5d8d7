#pragma once
// The number texts of the web page's values, shared by every value the templates print.
#include <QString>

// A number as a plain number object describes itself: up to 16 significant digits, no
// trailing zeros, no point for whole values (1.0 gives "1", a quarter turn "1.570796326794897").
// Always a number a script reads as one: a magnitude past 1e308 (infinity included) is written as
// 1e308 with its sign, and NaN as 0.
QString gsapNumberText(double value);

// A coordinate: up to 15 significant digits, and ".0" appended to a finite text that has neither
// a point nor an exponent (100 gives "100.0", -12.5 stays "-12.5").
QString gsapCoordinateText(double value);
