#pragma once
// A plain stand-in for the welcome window until it lands: new project, open, and the recent
// documents.
#include <QWidget>

class ZLDWelcomePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit ZLDWelcomePlaceholder(QWidget* parent = nullptr);
};
