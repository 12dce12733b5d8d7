#pragma once
// Names the web export's script uses as identifiers.
#include <QString>

// The letters and digits of a display name, in order; everything else is dropped.
QString gsap_codeFriendlyString(const QString& name);
