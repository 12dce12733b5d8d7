#pragma once
// The export sheet's window, made once per document window and kept for its life: it holds the
// sheet's content and hands it the document each time it is shown.
#include <QDialog>
#include <memory>

class ExportViewController;
class ZLDocument;

class ExportWindow : public QDialog {
    Q_OBJECT
public:
    explicit ExportWindow(std::shared_ptr<ZLDocument> document, QWidget* parent = nullptr);

    std::shared_ptr<ZLDocument> document() const { return m_document.lock(); }
    ExportViewController* contentViewController() const { return m_content; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::weak_ptr<ZLDocument> m_document;
    ExportViewController* m_content;
};
