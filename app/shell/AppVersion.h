#pragma once
#include <QString>

// The application's short version, from the build. The executable makes it the application's
// version at start, so the welcome window, saved packages and generated code all show this one.
QString zaltroApplicationVersion();
