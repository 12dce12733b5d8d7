#pragma once
// Modal alerts of the application's windows. A window that asks questions keeps a presenter,
// which tests replace to answer by button index. Every such alert puts the answer that changes
// nothing (Cancel, No, Ok) last.
#include "kit/document/ZLDocument.h"

#include <functional>

class QMessageBox;

class QWidget;

using ZLDAlertAnswerer = std::function<int(const ZLDocumentAlert&)>;

// Runs the alert as a modal message box over `parent`; answers the index of the button chosen
// (the last button, the one that changes nothing, when the box ends without a button clicked:
// closed, or the application quit under it).
int ZLDRunAlert(QWidget* parent, const ZLDocumentAlert& alert);

// Sets a box's message and informative texts shown as they are: names in them (of files,
// projects, folders) may hold markup or links, which must not be rendered or opened.
void ZLDSetAlertTexts(QMessageBox& box, const QString& messageText, const QString& informativeText);
