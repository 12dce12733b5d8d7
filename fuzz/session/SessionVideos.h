#pragma once
// The videos that Choose Video… is offered in a session besides the 800-wide sample: the sizes and
// kinds users bring (the 1000 x 500 sample, portrait phone videos, a phone video turned by its
// display matrix, a screen recording, odd sides, DV footage of pixels that are not square) and a
// file of sound alone. The ffmpeg tool makes them once per run of the fuzzer, small (a second or
// less), and each session gets a copy in its images folder.
#include <QString>
#include <QTemporaryDir>

namespace sessionfuzz {

class SessionVideos {
public:
    // `samples`: the source tree's sample folder.
    explicit SessionVideos(const QString& samples);

    // What went wrong making them; empty when they were all made.
    QString error() const { return m_error; }
    // Copies every video into `folder`.
    void copyInto(const QString& folder) const;

private:
    void make(const QString& samples);

    QTemporaryDir m_folder;
    QString m_error;
};

} // namespace sessionfuzz
