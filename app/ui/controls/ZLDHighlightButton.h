#pragma once
// The toolbar's button class: the standard tool-button look under a class of its own, so the
// toolbar's buttons can be told apart and restyled together.
#include <QToolButton>

class ZLDHighlightButton : public QToolButton {
    Q_OBJECT
public:
    explicit ZLDHighlightButton(QWidget* parent = nullptr);
};
