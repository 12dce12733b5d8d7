#pragma once
// What every pane needs of the document window it sits in: the window's document and its message
// banner. The window controller implements it; each pane's own window interface adds what that
// pane asks of its window, so no pane knows the shell. A pane holds its window weakly
// (ZLDWeakDelegate), which answers null once the window controller is gone.
#include "app/ui/support/ZLDWeakDelegate.h"

#include <QString>
#include <memory>

class ZLDocument;

class ZLDPaneWindow : public ZLDDelegateLifetime {
public:
    // The window's document; never null while the window lives.
    virtual std::shared_ptr<ZLDocument> document() const = 0;
    // Message banner: one line over the window's content; with `shouldAutoClose` it closes by itself.
    virtual void showMessageTitle(const QString& title, bool shouldAutoClose) = 0;
    virtual void hideMessage() = 0;
};
