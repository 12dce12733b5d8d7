#pragma once
// The message banner of a document window: a dark strip with one line of text laid over the
// whole content. It never takes a mouse click; clicks reach the panes below it.
#include <QWidget>

class QLabel;

class MessageViewController : public QWidget {
    Q_OBJECT
public:
    explicit MessageViewController(QWidget* parent = nullptr);

    QString titleText() const { return m_titleText; }
    void setTitleText(const QString& text);

private:
    QString m_titleText;
    QWidget* m_messageView = nullptr;
    QLabel* m_messageDetailField = nullptr;
};
