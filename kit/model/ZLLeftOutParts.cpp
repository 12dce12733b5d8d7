/*
 * Tallies parts per reason, in the order in which the reasons first came up. add() finds or makes
 * the group of a reason, prints only while that group is empty, and goes on counting after its
 * list of sentences is full. printCountLines() later reports the groups that hold more than one
 * part. Code deep in a read reaches the tally through a thread-local pointer that Collecting sets
 * and puts back.
 */
#include "kit/model/ZLLeftOutParts.h"

#include "platform/foundation/Console.h"

#include <QLocale>

namespace {

thread_local ZLLeftOutParts* tCollecting = nullptr;

} // namespace

QString ZLLeftOutParts::Group::summary() const
{
    if (count == 1)
        return reason.one;
    // Zero also takes the plural; a count of 1234567 is written "1,234,567".
    return reason.many.arg(QLocale(QLocale::English, QLocale::UnitedStates).toString(count));
}

ZLLeftOutParts::Group& ZLLeftOutParts::groupFor(const Reason& reason)
{
    // A handful of reasons at most: a search is cheaper than a table.
    for (Group& group : m_groups) {
        if (group.reason == reason)
            return group;
    }
    m_groups.push_back(Group{reason, 0, {}});
    return m_groups.back();
}

void ZLLeftOutParts::add(const Reason& reason, const QString& line, const QString& consoleLine)
{
    add(reason, [&line] { return line; }, [&consoleLine] { return consoleLine; });
}

void ZLLeftOutParts::add(const Reason& reason, const std::function<QString()>& makeLine, const std::function<QString()>& makeConsoleLine)
{
    // The reference points into m_groups, so neither maker called below may add a new reason to
    // this object.
    Group& group = groupFor(reason);
    if (group.count == 0) {
        if (const QString consoleLine = makeConsoleLine(); !consoleLine.isEmpty())
            platform::console::print(consoleLine);
    }
    ++group.count;
    if (group.lines.size() < kLinesKeptPerReason)
        group.lines.append(makeLine());
}

void ZLLeftOutParts::append(const ZLLeftOutParts& other)
{
    for (const Group& theirs : other.m_groups) {
        Group& ours = groupFor(theirs.reason);
        ours.count += theirs.count;
        for (const QString& line : theirs.lines) {
            // Only the sentences are cut off, not the count: 998 kept here and 5 arriving give
            // 1000 sentences, while the count still rises by all 5.
            if (ours.lines.size() >= kLinesKeptPerReason)
                break;
            ours.lines.append(line);
        }
    }
}

void ZLLeftOutParts::printCountLines() const
{
    for (const Group& group : m_groups) {
        if (group.count > 1)
            platform::console::print(QStringLiteral("WARNING: ") + group.summary() + QStringLiteral(" (the first is named above)"));
    }
}

qint64 ZLLeftOutParts::count() const
{
    qint64 total = 0;
    for (const Group& group : m_groups)
        total += group.count;
    return total;
}

QStringList ZLLeftOutParts::lines() const
{
    QStringList all;
    for (const Group& group : m_groups)
        all.append(group.lines);
    return all;
}

ZLLeftOutParts::Collecting::Collecting(ZLLeftOutParts& parts)
    : m_outer(tCollecting)
{
    // Scopes nest, so they must end in reverse order on the thread that began them.
    tCollecting = &parts;
}

ZLLeftOutParts::Collecting::~Collecting()
{
    tCollecting = m_outer;
}

ZLLeftOutParts* ZLLeftOutParts::collecting()
{
    return tCollecting;
}
