#pragma once
// What an opened package held and the project left out, grouped by reason: how many parts each
// reason left out, and the sentences naming the first of them. A package may leave out a million
// keyframes or half a million images, so only the first sentences of a reason are kept, and the
// console gets the line of the first part of each reason and then one line with the count.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class ZLLeftOutParts {
public:
    // Why parts were left out, as a summary says it of one part and of several ("%1" is the
    // count, written with thousands separators).
    struct Reason {
        QString one;  // "1 image is missing from the images folder"
        QString many; // "%1 images are missing from the images folder"
        bool operator==(const Reason&) const = default;
    };
    struct Group {
        Reason reason;
        qint64 count = 0;
        QStringList lines; // the sentences of the first parts, at most kLinesKeptPerReason
        QString summary() const;
    };
    static constexpr qsizetype kLinesKeptPerReason = 1000;

    // Records one part left out for `reason`, named by `line`, and prints `consoleLine` when it
    // is the first part of that reason here (the others are counted in printCountLines()).
    void add(const Reason& reason, const QString& line, const QString& consoleLine = {});
    // The same with the texts made only when they are used: the sentence while fewer than
    // kLinesKeptPerReason are kept, the console line for the first part of its reason.
    void add(const Reason& reason, const std::function<QString()>& makeLine, const std::function<QString()>& makeConsoleLine);
    // Takes in the parts of `other`, reason by reason, without printing anything.
    void append(const ZLLeftOutParts& other);
    // For each reason that left out more than one part, one console line with the count.
    void printCountLines() const;

    bool isEmpty() const { return m_groups.empty(); }
    // How many parts were left out, for every reason.
    qint64 count() const;
    const std::vector<Group>& groups() const { return m_groups; }
    // The sentences kept, reason after reason.
    QStringList lines() const;

    // While alive on a thread, parts left out deep inside a read on that thread (a keyframe of a
    // timeline) are added to `parts` instead of each printing a console line.
    class Collecting {
    public:
        explicit Collecting(ZLLeftOutParts& parts);
        ~Collecting();
        Collecting(const Collecting&) = delete;
        Collecting& operator=(const Collecting&) = delete;

    private:
        ZLLeftOutParts* m_outer;
    };
    // The parts of the innermost Collecting of this thread; null when none is alive.
    static ZLLeftOutParts* collecting();

private:
    Group& groupFor(const Reason& reason);

    std::vector<Group> m_groups;
};
