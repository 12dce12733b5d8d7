#pragma once
// Fixtures of the tests of app/ui and of every floor above it.

namespace uitest {

// Empties the application's settings and registers its default preferences again.
void clearSettings();

} // namespace uitest
