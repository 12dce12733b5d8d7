#pragma once
// The file dialog for projects: a project folder is one document in it. Selecting, typing or
// double-clicking "T" or "T.zaltro" where the project "T.zaltro" exists chooses that project and
// never shows what is inside; saving asks before it replaces one, and refuses a place inside one.
// What the user chose last decides what Save or Open does: rows chosen in the list (a click, the
// keyboard) or a name typed in the name field, whichever came later. Back and Forward never
// enter or choose a project: they pass over it to the folder the user was in.
#include <QFileDialog>

class ZLDPackageFileDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit ZLDPackageFileDialog(QWidget* parent, const QString& caption = {}, const QString& directory = {},
                                  const QString& filter = {});

    // What the dialog chose once accepted: the project, or the dialog's own selection.
    QStringList chosenPaths() const;
    // A dialog that does not choose projects (images, export folders) refuses one, as it
    // refuses a place inside one. On by default.
    void setChoosesProjects(bool chooses) { m_choosesProjects = chooses; }

    void accept() override;

    // Asks where to save a project, starting at `startPath` (a folder, or a folder and a
    // suggested name): the chosen path, with ".zaltro" added to a name typed without it; empty
    // when cancelled.
    static QString chooseProjectSaveLocation(QWidget* parent, const QString& startPath);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The project that Save or Open would choose: the one selected row where rows were chosen
    // last, else the one the typed name names; empty when none.
    QString chosenPackage() const;
    // The project the typed name, or else (nothing typed) the selection, names; empty when none.
    QString namedPackage() const;
    // The project selected as the one row in the list; empty when none.
    QString selectedPackage() const;
    // A selection made in the list (a click, the keyboard): a project's name goes in the field.
    void noteRowsChosen();
    void forgetSelectionTypedOver();
    // The path a typed name with a double quote in it names, read as the name it is; empty when
    // the dialog's own reading holds (no quote, a list of quoted names, or several to choose).
    QString literallyTypedPath() const;
    void chooseLiterallyTypedPath(const QString& path);
    // Save says Save for a project (not Open, as for a folder); Open is enabled for one.
    void nameAcceptButton();
    void leavePackage(const QString& entered);
    bool passOverPackage(const QString& package);
    void returnFromPackage(const QString& package);
    void choosePackage(const QString& package);
    bool refusesPlaceInsidePackage(const QStringList& paths);
    void enterFolder(const QString& folder);
    bool rowsChosenLast() const;
    // The plain folder the typed name names in the folder on show; empty when none.
    QString typedFolder() const;
    // Accepts what the dialog reads as chosen (the selected rows, else the typed name), once it
    // is no place inside a project; a folder chosen where a project is to be opened is entered.
    void acceptSelectedFiles();
    bool entersChosenFolder(const QStringList& paths);

    // What was chosen past the dialog's own reading: a project, or a typed name with a quote.
    QString m_chosen;
    // A project entered, to be left (and chosen) once the dialog has done entering it.
    QString m_packageToLeave;
    // The step through the history (Back, Forward) that entered the project to leave.
    enum class HistoryStep { None, Back, Forward };
    HistoryStep m_historyStep = HistoryStep::None;
    // The plain folder on show (never a project), and the one a step that passes over a project
    // began in.
    QString m_folderShown;
    QString m_passStart;
    bool m_passingOver = false;
    bool m_leaving = false;
    // Rows were chosen in the list (a click, the keyboard) after the name field last changed.
    bool m_rowsChosenAfterName = false;
    bool m_choosesProjects = true;
};
