#pragma once
// Numbers in the debug texts and console lines of the media framework.
#include <QString>

// The shortest decimal form that reads back as the same double, with at least one digit after the
// point: 2.5, 10.0, 0.0, -1.25. Very large or small values keep the exponent form ("1e+20"); "nan",
// "inf" and "-inf" stand for the values that are not finite.
QString qf_numberText(double value);
