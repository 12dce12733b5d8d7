#pragma once
#include <QString>

// The short version string shown by the welcome window.
QString zaltroApplicationVersion();
