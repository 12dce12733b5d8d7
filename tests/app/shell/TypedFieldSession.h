#pragma once
// The application launched on a package of two texts (the label and another), one document
// window, for tests that type into its fields: the fields open for a selection, the project as a
// save writes it, and a way back to the project as read. Every question is answered with its
// Cancel, panels and sheets with nothing.
#include "platform/foundation/Alert.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class ZLAppDelegate;
class ZLDWindowController;
class ZLDocument;
class ZLElement;
class ZLProject;
class ZLPropertiesViewController;

namespace fieldtest {

extern const QString kLabel;
extern const QString kOther;

// Writes the project as a package at `path`; answers the path.
QString writeProjectPackage(const std::shared_ptr<ZLProject>& project, const QString& path);
// Two texts on a canvas of a custom class (so its class name field shows), saved in `folder`.
QString writeTwoTextsPackage(const QString& folder);
std::shared_ptr<ZLElement> elementNamed(const ZLProject& project, const QString& name);
// The project as a save writes it: its JSON files by path (the window's state, the application's
// note of itself and the saves' own records aside).
QByteArray projectText(ZLDocument& document);
// The first line where two project texts differ, both ways; empty when they are equal.
std::string firstDifference(const QByteArray& expected, const QByteArray& actual);
// Gives `field` the focus with its text selected, as a click does, and types `text` over it.
void typeOver(QLineEdit* field, const QString& text);

// Which fields: of the selected label, of the canvas (nothing selected), or the outline's rename
// of the label.
enum class FieldsOf { Label, Canvas, Rename };

class FieldSession {
public:
    explicit FieldSession(const QString& package);
    ~FieldSession();

    // Opens the package as it was first written (what a command saved into it is gone).
    void launch();
    bool up() const;
    ZLPropertiesViewController& inspector() const;
    // Back to the project as read, in setup mode, every pane shown, the label (or nothing) selected.
    void reset(FieldsOf setup);
    void waitForInspector();
    // The open fields for the selection `setup` makes, in a fixed order.
    std::vector<QLineEdit*> fields(FieldsOf setup);
    // Closes what a step left up: pop-ups, popovers, dialogs and other windows.
    void closeStrays();

    std::shared_ptr<ZLDocument> document;
    ZLDWindowController* wc = nullptr;

private:
    QString m_package;
    QString m_pristine; // a copy of the package as first written
    std::unique_ptr<ZLAppDelegate> m_delegate;
    platform::alerts::Presenter m_previousPresenter;
};

// Settings and recovery copies cleared before and after.
struct FieldTestScope {
    FieldTestScope();
    ~FieldTestScope();
};

} // namespace fieldtest
