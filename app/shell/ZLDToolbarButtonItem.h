#pragma once
// One button of the document toolbar: an action placed in the toolbar whose widget is a
// ZLDHighlightButton, 44 points wide and 27 to 32 points high.
#include <QWidgetAction>

class ZLDHighlightButton;

class ZLDToolbarButtonItem : public QWidgetAction {
    Q_OBJECT
public:
    static ZLDToolbarButtonItem* itemWithIdentifier(const QString& identifier, QObject* parent);

    const QString& identifier() const { return m_identifier; }
    ZLDHighlightButton* button() const { return m_button; }

private:
    ZLDToolbarButtonItem(const QString& identifier, QObject* parent);

    QString m_identifier;
    ZLDHighlightButton* m_button;
};
