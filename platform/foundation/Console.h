#pragma once
// The application's console: progress and warning lines ("Saving ", "WARNING: ", ...) go
// to standard output through here, one line per call, so tests can capture them.
#include <QString>
#include <QStringList>
#include <functional>

namespace platform::console {

// Writes `line` and a newline to standard output (or to the installed capture).
void print(const QString& line);

// While alive, every printed line is collected here instead of going to standard output.
// Captures nest; the innermost one receives the lines. Main-thread and worker prints alike.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    QStringList lines() const;
    bool contains(const QString& line) const { return lines().contains(line); }

private:
    friend void print(const QString& line);
    void append(const QString& line);
    struct State;
    State* m_state;
    Capture* m_outer;
};

} // namespace platform::console
