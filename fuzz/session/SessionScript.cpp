#include "fuzz/session/SessionScript.h"

#include <QFile>

#include <array>
#include <random>
#include <span>

namespace sessionfuzz {
namespace {

// Every key of the window's and the application's menus, and the keys the panes handle.
constexpr std::array kKeys = {
    "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+C", "Ctrl+V", "Ctrl+D", "Ctrl+Alt+D", "Backspace", "Delete",
    "Ctrl+A", "Ctrl+T", "Ctrl+I", "Ctrl+G", "Ctrl+Shift+G", "Ctrl+L", "Ctrl+Shift+L", "Ctrl+]",
    "Ctrl+[", "Ctrl+Shift+]", "Ctrl+Shift+[", "Ctrl+=", "Ctrl+-", "Ctrl+0", "Ctrl+Alt+1",
    "Ctrl+Alt+2", "Ctrl+Alt+3", "Ctrl+Return", "Ctrl+S", "Ctrl+Shift+S", "Ctrl+W", "Ctrl+N",
    "Ctrl+O", "Space", "Left", "Right", "Up", "Down", "Shift+Left", "Shift+Right",
    "Shift+Up", "Shift+Down", "Escape", "Return", "Tab", "Shift+Tab", "Ctrl", "Alt", "Shift",
};

// The window's commands by selector, and the application's menu items by title.
constexpr std::array kMenuItems = {
    "performClose:", "saveDocument:", "saveDocumentAs:", "exportGeneratedCode:", "presentScaleCanvasUI",
    "exportHTML", "exportObjC", "undo:", "redo:", "copy:", "paste:", "duplicateElements:",
    "duplicateElementsInPlace:", "delete:", "selectAll:", "addTextElement:", "importImages:",
    "groupElements:", "ungroupElements:", "lockElements:", "unlockElements:", "moveElementsToFront:",
    "moveElementsForward:", "moveElementsBackward:", "moveElementsToBack:", "renameElement:",
    "deleteMask:", "toggleMaskVisibility:", "setCurrentValuesAsSetup", "zoomIn:", "zoomOut:",
    "zoomCenter:", "changeCursorStateToSelection:", "changeCursorStateToDirect:",
    "changeCursorStateToHand:", "togglePlayPause:", "toggleLeftPane:", "toggleRightPane:",
    "toggleBottomPane:", "title:New", "title:Open…", "title:Show Guidelines",
    "title:Light Theme", "title:Dark Theme", "title:Welcome to Zaltro", "title:Open Recent", "title:Preferences…",
    "title:Zaltro Help",
};

constexpr std::array kPanes = {"canvas", "canvas", "element", "element", "element", "outline", "outline",
                               "timeline", "timeline", "timeline", "inspector", "inspector", "toolbar",
                               "window", "popup", "popup", "sheet", "sheet"};

constexpr std::array kTexts = {"0", "42", "-7.5", "100", "1e9", "abc", "Name 2", "../x", "\xC3\xBC", "-0", "360", "."};
constexpr std::array kTextEnds = {"Return", "Tab", "Escape", "Return", ""};
// Where the fields are: the inspector's mostly.
constexpr std::array kFieldPanes = {"inspector", "inspector", "inspector", "inspector", "timeline", "outline", "sheet", "popup"};
constexpr std::array kFieldEnds = {"Return", "Return", "Tab", "Escape", "-"};
constexpr std::array kModifiers = {"", "", "", "", "shift", "ctrl", "alt", "shift+alt"};
constexpr std::array kSignals = {"TERM", "INT", "HUP"};
constexpr std::array kScales = {"50", "200", "100", "0", "1e9", "abc", "33.3%"};

class Generator {
public:
    explicit Generator(std::uint32_t seed)
        : m_random(seed)
    {
    }

    QString step()
    {
        if (m_pending.isEmpty() && uniform(0, 999) < 45)
            m_pending = path();
        if (!m_pending.isEmpty())
            return m_pending.takeFirst() + QStringLiteral(" @%1").arg(m_random());
        const int roll = uniform(0, 999);
        QString line;
        if (roll < 200)
            line = QStringLiteral("click %1 %2").arg(pane(), point());
        else if (roll < 230)
            line = QStringLiteral("field %1 %2 %3 %4")
                       .arg(QLatin1String(pick(kFieldPanes)))
                       .arg(uniform(0, 63))
                       .arg(QLatin1String(pick(kFieldEnds)), QString::fromUtf8(pick(kTexts)));
        else if (roll < 250)
            line = QStringLiteral("quick %1 %2").arg(pane(), point());
        else if (roll < 285)
            line = QStringLiteral("dclick %1 %2").arg(pane(), point());
        else if (roll < 305)
            line = QStringLiteral("rclick %1 %2").arg(pane(), point());
        else if (roll < 445)
            line = QStringLiteral("drag %1 %2 %3").arg(pane(), point(), point());
        else if (roll < 455)
            line = QStringLiteral("%1 %2 %3").arg(QLatin1String(uniform(0, 1) ? "press" : "release"), pane(), point());
        else if (roll < 545)
            line = QStringLiteral("button %1 %2").arg(pane()).arg(uniform(0, 63));
        else if (roll < 685)
            line = QStringLiteral("key %1").arg(QLatin1String(pick(kKeys)));
        else if (roll < 800)
            line = QStringLiteral("menu %1").arg(QString::fromUtf8(pick(kMenuItems)));
        else if (roll < 850)
            line = QStringLiteral("type %1").arg(QString::fromUtf8(pick(kTexts)));
        else if (roll < 865) {
            const QString end = QLatin1String(pick(kTextEnds));
            line = end.isEmpty() ? QStringLiteral("key Escape") : QStringLiteral("key ") + end;
        } else if (roll < 905)
            line = QStringLiteral("mode");
        else if (roll < 930)
            line = QStringLiteral("undoall");
        else if (roll < 955)
            line = QStringLiteral("wait %1").arg(uniform(1, 20) * 50);
        else if (roll < 962)
            line = QStringLiteral("settle");
        else if (roll < 970)
            line = QStringLiteral("cancel");
        else if (roll < 978)
            line = QStringLiteral("touch");
        else if (roll < 994)
            line = QStringLiteral("window");
        else if (roll < 997)
            line = uniform(0, 1) ? QStringLiteral("key Ctrl+Q") : QStringLiteral("menu title:Quit Zaltro");
        else
            line = QStringLiteral("signal %1").arg(QLatin1String(pick(kSignals)));
        if (line.startsWith(u"click") || line.startsWith(u"drag")) {
            const QString modifiers = QLatin1String(pick(kModifiers));
            if (!modifiers.isEmpty())
                line += u' ' + modifiers;
        }
        return line + QStringLiteral(" @%1").arg(m_random());
    }

    // Whether the steps of a path have all been given.
    bool betweenPaths() const { return m_pending.isEmpty(); }

private:
    // A common path of a user through several panes and sheets, played as a run of steps, which
    // single random steps seldom put together: an export sheet's movie and image sequence exports,
    // a code export, the canvas video as the clock of playback and live recording, Scale Canvas, a
    // Revert, a mask chosen in the inspector, keyframes edited on the timeline, the Animations
    // popover, a text element's text, a group with a mask, an image imported.
    QStringList path()
    {
        const QString openExport = uniform(0, 1) ? QStringLiteral("menu exportGeneratedCode:") : QStringLiteral("key Ctrl+Return");
        switch (uniform(0, 12)) {
        case 0:
        case 1:
            return {openExport, QStringLiteral("segment sheet 1"),
                    uniform(0, 1) ? QStringLiteral("button sheet movButton") : QStringLiteral("button sheet pngButton"),
                    QString::fromUtf8(pick(std::array {"settle", "cancel", "wait 300", "button sheet dismissButton"}))};
        case 2:
            return {openExport, QStringLiteral("button sheet %1").arg(uniform(0, 63)), QStringLiteral("button sheet exportButton"),
                    QString::fromUtf8(pick(std::array {"settle", "cancel", "wait 200"}))};
        case 3:
        case 4: {
            // The inspector shows the canvas video in setup mode with nothing selected. Half of
            // these runs play without a video: undoing everything is compared only then. Live
            // recording is armed for the element selected in animate mode (the toolbar's second
            // segment), and a drag of it while playing records.
            const QString element = point();
            return {QStringLiteral("click canvas %1 0.002").arg(uniform(1, 999) / 1000.0, 0, 'f', 3),
                    uniform(0, 1) ? QStringLiteral("button inspector Choose Video…") : QStringLiteral("key Escape"),
                    QStringLiteral("wait 500"), QStringLiteral("segment toolbar 1"), QStringLiteral("click element ") + element,
                    uniform(0, 2) ? QStringLiteral("button timeline recordButton") : QStringLiteral("wait 100"),
                    uniform(0, 1) ? QStringLiteral("button timeline playPauseButton") : QStringLiteral("key Space"),
                    QStringLiteral("drag element %1 %2").arg(element, point()),
                    QStringLiteral("wait %1").arg(uniform(1, 8) * 100), QStringLiteral("button timeline playPauseButton")};
        }
        case 5:
            return {QStringLiteral("menu presentScaleCanvasUI"),
                    QStringLiteral("field sheet 0 %1 %2").arg(QLatin1String(pick(kFieldEnds)), QLatin1String(pick(kScales))),
                    uniform(0, 1) ? QStringLiteral("button sheet Scale") : QStringLiteral("button sheet Cancel")};
        case 6:
            // The save finds the package changed on disk and asks: Cancel, Revert or Save Anyway.
            return {QStringLiteral("touch"), uniform(0, 1) ? QStringLiteral("key Ctrl+S") : QStringLiteral("menu saveDocument:")};
        case 8:
            return keyframeEdits();
        case 9:
            return animationsPopover();
        case 10:
            return textEdit();
        case 11:
            return groupWithMask();
        case 12:
            // Images imported (a damaged one among them), then used or undone.
            return {QStringLiteral("menu importImages:"), QStringLiteral("click newest 0.500 0.500"),
                    QString::fromUtf8(pick(std::array {"undoall", "key Ctrl+Z", "key Ctrl+A", "menu groupElements:", "key Backspace"})),
                    QStringLiteral("drag element %1 %2").arg(point(), point())};
        default:
            // In setup mode the inspector's mask pane chooses a mask for the selected element.
            return {QStringLiteral("click element %1").arg(point()),
                    uniform(0, 2) ? QStringLiteral("button inspector changeMaskButton") : QStringLiteral("button inspector changeImageButton"),
                    uniform(0, 1) ? QStringLiteral("button popup Import Image…") : QStringLiteral("click popup %1").arg(point())};
        }
    }

    // In animate mode an element is dragged (a keyframe at the playhead), then keyframes on the
    // timeline are selected, moved (Alt: copies), deleted or given the context menu's commands.
    QStringList keyframeEdits()
    {
        const QString keyframe = point();
        QStringList steps {QStringLiteral("key Escape"), QStringLiteral("segment toolbar 1"),
                           uniform(0, 1) ? QStringLiteral("drag element %1 %2").arg(point(), point()) : QStringLiteral("button timeline jumpToEnd"),
                           QStringLiteral("click keyframe %1%2").arg(keyframe, QLatin1String(uniform(0, 2) ? "" : " shift"))};
        switch (uniform(0, 4)) {
        case 0:
            steps << QStringLiteral("drag keyframe %1 %2%3").arg(keyframe, point(), QLatin1String(uniform(0, 1) ? "" : " alt"));
            break;
        case 1:
            steps << QString::fromUtf8(pick(std::array {"key Backspace", "key Delete", "menu delete:"}));
            break;
        case 2:
            steps << QStringLiteral("rclick keyframe %1").arg(keyframe) << QStringLiteral("click popup %1").arg(point());
            break;
        case 3:
            steps << QStringLiteral("drag timeline %1 %2").arg(point(), point()) << QStringLiteral("key Backspace");
            break;
        default:
            steps << QStringLiteral("field inspector %1 Return %2").arg(uniform(0, 63)).arg(QLatin1String(pick(kTexts)));
            break;
        }
        steps << QString::fromUtf8(pick(std::array {"key Ctrl+Z", "undoall", "mode", "button timeline playPauseButton"}));
        return steps;
    }

    // The timeline's Animations popover: one added, one renamed (a double click, a name typed),
    // one removed or duplicated from the list's context menu, another chosen.
    QStringList animationsPopover()
    {
        QStringList steps {QStringLiteral("key Escape"), QStringLiteral("button timeline chooseTimelineButton")};
        switch (uniform(0, 3)) {
        case 0:
            steps << QStringLiteral("button popup 0");
            break;
        case 1:
            steps << QStringLiteral("dclick popup %1").arg(point()) << QStringLiteral("type %1").arg(QString::fromUtf8(pick(kTexts)))
                  << QStringLiteral("key %1").arg(QLatin1String(pick(std::array {"Return", "Escape", "Tab"})));
            break;
        case 2:
            steps << QStringLiteral("rclick popup %1").arg(point()) << QStringLiteral("click popup %1").arg(point());
            break;
        default:
            steps << QStringLiteral("click popup %1").arg(point());
            break;
        }
        steps << QString::fromUtf8(pick(std::array {"key Escape", "undoall", "key Ctrl+Z", "click canvas 0.500 0.500"}));
        return steps;
    }

    // In setup mode (where the inspector shows text and masks): a text element added, its text
    // typed in the inspector, its alignment or size changed.
    QStringList textEdit()
    {
        return {QStringLiteral("key Escape"), QStringLiteral("segment toolbar 0"), QStringLiteral("menu addTextElement:"),
                QStringLiteral("click newest 0.500 0.500"),
                QStringLiteral("field inspector QPlainTextEdit %1 %2")
                    .arg(QLatin1String(pick(std::array {"-", "-", "Return", "Tab"})), QString::fromUtf8(pick(kTexts))),
                QString::fromUtf8(pick(std::array {"button inspector Center", "button inspector Justify", "field inspector ZLScrubbyTextField Return 42",
                                                   "key Ctrl+Z", "click canvas 0.010 0.990"})),
                QString::fromUtf8(pick(std::array {"undoall", "key Ctrl+Z", "mode", "key Ctrl+S"}))};
    }

    // In setup mode: elements grouped, a mask chosen for one of them, then the group ungrouped or
    // its mask deleted.
    QStringList groupWithMask()
    {
        const QString first = point();
        return {QStringLiteral("key Escape"), QStringLiteral("segment toolbar 0"), QStringLiteral("click element %1").arg(first),
                uniform(0, 1) ? QStringLiteral("click element %1 shift").arg(point()) : QStringLiteral("key Ctrl+A"),
                uniform(0, 1) ? QStringLiteral("key Ctrl+G") : QStringLiteral("menu groupElements:"),
                QStringLiteral("click element %1").arg(first),
                QStringLiteral("button inspector changeMaskButton"),
                uniform(0, 1) ? QStringLiteral("button popup Import Image…") : QStringLiteral("click popup %1").arg(point()),
                QString::fromUtf8(pick(std::array {"key Ctrl+Shift+G", "menu ungroupElements:", "menu deleteMask:", "menu toggleMaskVisibility:"})),
                QString::fromUtf8(pick(std::array {"undoall", "key Ctrl+Z", "drag element 0.001 0.500 0.900 0.100"}))};
    }

    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    template <typename T, std::size_t N>
    T pick(const std::array<T, N>& items)
    {
        return items[std::size_t(uniform(0, int(N) - 1))];
    }
    QString pane() { return QLatin1String(pick(kPanes)); }
    // Fractions in thousandths; a third of them near an edge, where the small controls are.
    QString fraction()
    {
        const int value = uniform(0, 2) == 0 ? (uniform(0, 1) ? uniform(0, 80) : uniform(920, 1000)) : uniform(0, 1000);
        return QString::number(value / 1000.0, 'f', 3);
    }
    QString point() { return fraction() + u' ' + fraction(); }

    std::mt19937 m_random;
    QStringList m_pending;
};

bool endsProcess(const QString& command)
{
    return command == u"key Ctrl+Q" || command == u"menu title:Quit Zaltro" || command.startsWith(u"signal ");
}

// Kills and relaunches, drawn apart from the steps so that a seed's other steps stay as they were:
// now and then a kill, a relaunch a few steps after it, and a relaunch after half the quits and
// signals.
class Relauncher {
public:
    explicit Relauncher(std::uint32_t seed)
        : m_random(seed ^ 0x9e3779b9u)
    {
    }

    QStringList after(const QString& line)
    {
        QStringList added;
        if (m_relaunchIn > 0 && --m_relaunchIn == 0)
            added << relaunch();
        if (endsProcess(commandOf(line))) {
            if (uniform(0, 1) == 0)
                added << relaunch();
        } else if (m_relaunchIn == 0 && uniform(0, 999) < 4) {
            added << QStringLiteral("kill %1 @%2").arg(uniform(0, 40) * 100).arg(m_random());
            m_relaunchIn = uniform(1, 8);
        }
        return added;
    }

private:
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    QString relaunch()
    {
        m_relaunchIn = 0;
        return QStringLiteral("relaunch @%1").arg(m_random());
    }

    std::mt19937 m_random;
    int m_relaunchIn = 0;
};

// Now and then a text of one long line (hundreds to thousands of characters, colour emoji among
// the words) pasted into a new text element, then, a while later, a quit or a signal: the canvas's
// preview is drawn a second after the edit, so the end lands before, during or after its drawing.
// Drawn apart from the steps, as the kills are, so that a seed's other steps stay as they were.
class LongTexts {
public:
    explicit LongTexts(std::uint32_t seed)
        : m_random(seed ^ 0x85ebca6bu)
    {
    }

    // Steps after one of the generator's; none within one of its paths, which stays whole.
    QStringList after(bool betweenPaths)
    {
        if (uniform(0, 999) >= 3 || !betweenPaths)
            return {};
        QStringList steps {QStringLiteral("key Escape"), QStringLiteral("segment toolbar 0"), QStringLiteral("menu addTextElement:"),
                           QStringLiteral("click newest 0.500 0.500"), QStringLiteral("field inspector QPlainTextEdit - x"),
                           QStringLiteral("paste ") + longLine()};
        if (uniform(0, 2) == 0)
            steps << QStringLiteral("key Ctrl+D");
        // Half of them end the application once the canvas's preview is being drawn, however
        // quickly that goes; the others at a moment drawn at random.
        steps << (uniform(0, 1) ? QStringLiteral("drawing 5000") : QStringLiteral("wait %1").arg(uniform(0, 25) * 100));
        switch (uniform(0, 3)) {
        case 0:
            steps << QStringLiteral("key Ctrl+Q");
            break;
        case 1:
            steps << QStringLiteral("menu title:Quit Zaltro");
            break;
        case 2:
            steps << QStringLiteral("signal %1").arg(QLatin1String(pick(kSignals)));
            break;
        default:
            return withAnswerSeeds(steps);
        }
        if (uniform(0, 1) == 0)
            steps << QStringLiteral("relaunch");
        return withAnswerSeeds(steps);
    }

private:
    // Words of several scripts and colour emoji (single, with a skin tone, joined, a flag), on
    // one line.
    QString longLine()
    {
        static const std::array kWords = {"Breaking", "news:", "the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog",
                                          "Party", "time", "\xF0\x9F\x8E\x89", "\xF0\x9F\x98\x80", "\xF0\x9F\x9A\x80",
                                          "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",
                                          "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", "\xE2\x9D\xA4\xEF\xB8\x8F",
                                          "\xE6\x96\xB0\xE9\x97\xBB", "\xC3\xBC" "ber", "\xD0\xBC\xD0\xB8\xD1\x80"};
        const int length = uniform(0, 3) == 0 ? uniform(2000, 4000) : uniform(200, 1999);
        QString line;
        while (line.size() < length)
            line += QString::fromUtf8(kWords[std::size_t(uniform(0, int(kWords.size()) - 1))]) + u' ';
        return line.trimmed();
    }
    QStringList withAnswerSeeds(QStringList steps)
    {
        for (QString& step : steps)
            step += QStringLiteral(" @%1").arg(m_random());
        return steps;
    }
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    template <typename T, std::size_t N>
    T pick(const std::array<T, N>& items)
    {
        return items[std::size_t(uniform(0, int(N) - 1))];
    }

    std::mt19937 m_random;
};

} // namespace

QStringList generateSteps(std::uint32_t seed, int count)
{
    Generator generator(seed);
    Relauncher relauncher(seed);
    LongTexts longTexts(seed);
    // The application starts with one of the samples open, as if named on its command line.
    QStringList lines {seed % 2 ? QStringLiteral("launch Hello Text.zaltro") : QStringLiteral("launch Bouncing Ball.zaltro")};
    while (lines.size() < count) {
        const QString line = generator.step();
        lines << line << relauncher.after(line) << longTexts.after(generator.betweenPaths());
    }
    return lines.mid(0, count);
}

QStringList readScript(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n'))
        if (!line.trimmed().isEmpty() && !line.startsWith(u'#'))
            lines << line.trimmed();
    return lines;
}

std::uint32_t answerSeedOf(const QString& line)
{
    const qsizetype at = line.lastIndexOf(QStringLiteral(" @"));
    return at < 0 ? 0 : line.mid(at + 2).toUInt();
}

QString commandOf(const QString& line)
{
    const qsizetype at = line.lastIndexOf(QStringLiteral(" @"));
    return (at < 0 ? line : line.left(at)).trimmed();
}

} // namespace sessionfuzz
