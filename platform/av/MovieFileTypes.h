#pragma once
// The file name extensions of the movie files the media readers open: what a chooser of movies
// lists. The readers go by a file's contents, never by its name; a file of another name opens as
// well when it holds a movie.
#include <QStringList>

namespace platform {

// Lower case, without the dot.
const QStringList& movieFileExtensions();

} // namespace platform
