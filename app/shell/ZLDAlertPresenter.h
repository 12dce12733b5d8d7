#pragma once
// Shows alerts as modal message boxes (buttons in order, the suppression check box when asked
// for) and routes the document's own questions through the same presenter, so one installed
// presenter (a test's included) answers every alert of the application. A box that ends with
// no button clicked (the application quit under it, the box was closed) answers noAnswer.
#include "platform/foundation/Alert.h"

class QString;
class QWidget;

class ZLDAlertPresenter {
public:
    // An alert's detail lines are shown in a scrolling list of fixed height, at most this many
    // of them (and a line saying how many more there are).
    static constexpr qsizetype kMostListedLines = 1000;
    // The object name of that list.
    static const QString& detailListName();

    ZLDAlertPresenter() = delete;
    static platform::AlertResponse present(const platform::Alert& alert);
    // The window an alert is shown over: the window it is about, brought forward, else the
    // active window.
    static QWidget* parentFor(const platform::Alert& alert);
    // Installs present() as the presenter.
    static void install();
    // Makes the document's alerts go through the installed presenter.
    static void routeDocumentAlerts();
};
