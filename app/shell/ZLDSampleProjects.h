#pragma once
// The sample projects the welcome window offers, built through the document model and written
// with the package writer: each a package in "samples", with its thumbnail as the preview image
// and a short movie of its animation made by the movie export, all listed in "Samples.plist"
// (Title, Project, Video, Preview). resources/samples/README says how to write them again.
#include <QList>
#include <QString>
#include <QVariantMap>

class ZLDSampleProjects {
public:
    ZLDSampleProjects() = delete;

    // Writes every sample package, preview and the list into `resourcesFolder`; answers the
    // list's entries, or throws what saving throws.
    static QList<QVariantMap> writeSamples(const QString& resourcesFolder);
    // Exports the first animation of each listed sample package in `resourcesFolder` as a movie
    // with the application's movie export, to the entry's "Video" path; waits for each export (it
    // runs the event loop meanwhile). Throws when an export fails.
    static void writeTutorialMovies(const QString& resourcesFolder, const QList<QVariantMap>& samples);
    // The list as an XML property list (an array of dictionaries of strings).
    static QByteArray samplesPlistData(const QList<QVariantMap>& samples);
};
