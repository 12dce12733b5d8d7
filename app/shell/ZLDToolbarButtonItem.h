#pragma once
// One button of the document toolbar: an action placed in the toolbar whose widget is a
// ZLDHighlightButton at least 44 x 27 points, its label under its image.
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
