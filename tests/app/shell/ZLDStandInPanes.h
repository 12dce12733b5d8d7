/*
 * A label that remembers its window is the shared base, and four subclasses each pair it with one
 * pane interface, so the same object is both the pane and the widget that paneWidget() returns.
 * Every setWc override ends in storeWc, and wc() gives the pointer back as a ZLDPaneWindow
 * whichever window type came in. The other requests just change a counter or a plain field that a
 * test can read afterwards.
 */
#pragma once
// Test doubles for the four panes of a document window: each shows what it stands for and
// records what the window controller asks of it.
#include "app/shell/ZLDPanes.h"

#include <QLabel>

class ZLDStandInPane : public QLabel {
    Q_OBJECT
public:
    ZLDStandInPane(const QString& title, QWidget* parent);
    ZLDPaneWindow* wc() const { return m_wc; }

protected:
    void storeWc(ZLDPaneWindow* wc) { m_wc = wc; }

private:
    // Null until a setWc override runs; the pane keeps the pointer but does not delete it.
    ZLDPaneWindow* m_wc = nullptr;
};

class ZLDElementsStandIn : public ZLDStandInPane, public ZLDElementsPane {
    Q_OBJECT
public:
    explicit ZLDElementsStandIn(QWidget* parent) : ZLDStandInPane(QStringLiteral("Elements"), parent) {}
    void setWc(ZLDEditorWindow* wc) override { storeWc(wc); }
    QWidget* paneWidget() override { return this; }
    void renameTopSelectedRow() override { ++renameRequests; }
    int renameRequests = 0;
};

class ZLDEditorStandIn : public ZLDStandInPane, public ZLDEditorPane {
    Q_OBJECT
public:
    explicit ZLDEditorStandIn(QWidget* parent) : ZLDStandInPane(QStringLiteral("Canvas"), parent) {}
    void setWc(ZLDEditorWindow* wc) override { storeWc(wc); }
    QWidget* paneWidget() override { return this; }
    int64_t selectionState() const override { return m_selectionState; }
    void setSelectionState(int64_t state) override { m_selectionState = state; }
    double magnificationFactor() const override { return m_magnification; }
    // Steps of 2x, the fill zoom being 1.
    void zoomIn() override { m_magnification *= 2.0; }
    void zoomOut() override { m_magnification /= 2.0; }
    void zoomCanvasToFill() override { m_magnification = 1.0; }

private:
    int64_t m_selectionState = 0;
    // Zooming in twice and out once gives 2, 4, then 2; doubling and halving are exact here, so
    // plain comparison works.
    double m_magnification = 1.0;
};

class ZLDPropertiesStandIn : public ZLDStandInPane, public ZLDPropertiesPane {
    Q_OBJECT
public:
    explicit ZLDPropertiesStandIn(QWidget* parent) : ZLDStandInPane(QStringLiteral("Properties"), parent) {}
    void setWc(ZLInspectorWindow* wc) override { storeWc(wc); }
    QWidget* paneWidget() override { return this; }
};

class ZLDTimelineStandIn : public ZLDStandInPane, public ZLDTimelinePane {
    Q_OBJECT
public:
    explicit ZLDTimelineStandIn(QWidget* parent) : ZLDStandInPane(QStringLiteral("Timeline"), parent) {}
    void setWc(ZLTimelineWindow* wc) override { storeWc(wc); }
    QWidget* paneWidget() override { return this; }
    void presentRename() override { ++renameRequests; }
    int renameRequests = 0;
};
