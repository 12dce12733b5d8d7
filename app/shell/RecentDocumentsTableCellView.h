#pragma once
// A row of the welcome window's recent documents: thumbnail, title and the folder the document
// is in (a folder too long for the row loses its middle to "…"). Its labels are white on a
// selected row and black otherwise.
#include "app/ui/controls/ZLDBackgroundStyle.h"
#include "app/ui/controls/ZLElidingLabel.h"

#include <QImage>
#include <QLabel>
#include <QWidget>

class RecentDocumentsTableCellView : public QWidget, public ZLDBackgroundStyleView {
    Q_OBJECT
public:
    explicit RecentDocumentsTableCellView(QWidget* parent = nullptr);

    QImage thumbnail() const { return m_thumbnail; }
    void setThumbnail(const QImage& thumbnail);
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    // The document's path; the label shows the folder it is in.
    QString url() const { return m_url; }
    void setUrl(const QString& path);

    QLabel* documentImageView() const { return m_documentImageView; }
    QLabel* documentTitleLabel() const { return m_documentTitleLabel; }
    ZLElidingLabel* documentURLLabel() const { return m_documentURLLabel; }

    ZLDBackgroundStyle backgroundStyle() const override { return m_backgroundStyle; }
    void setBackgroundStyle(ZLDBackgroundStyle style) override;

private:
    QImage m_thumbnail;
    QString m_title;
    QString m_url;
    QLabel* m_documentImageView;
    QLabel* m_documentTitleLabel;
    ZLElidingLabel* m_documentURLLabel;
    ZLDBackgroundStyle m_backgroundStyle = ZLDBackgroundStyle::Normal;
};
