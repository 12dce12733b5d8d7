/*
 * Builds a mouse-transparent overlay with one label in a translucent strip. It starts hidden, and
 * setting the text does not show it, so the owner must do both.
 */
#include "app/shell/MessageViewController.h"

#include <QLabel>
#include <QVBoxLayout>

MessageViewController::MessageViewController(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MessageViewController"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_messageView = new QWidget(this);
    m_messageView->setAttribute(Qt::WA_StyledBackground);
    m_messageView->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 178);"));
    auto* stripLayout = new QVBoxLayout(m_messageView);
    m_messageDetailField = new QLabel(m_messageView);
    m_messageDetailField->setAlignment(Qt::AlignCenter);
    // The strip's style sheet has no selector and so reaches its children; without a transparent
    // background the label would darken its area twice.
    m_messageDetailField->setStyleSheet(QStringLiteral("color: white; background: transparent; font-size: 14px;"));
    stripLayout->addWidget(m_messageDetailField);
    // Equal stretches above and below keep the strip vertically centred.
    layout->addStretch(1);
    layout->addWidget(m_messageView);
    layout->addStretch(1);
    hide();
}

void MessageViewController::setTitleText(const QString& text)
{
    m_titleText = text;
    m_messageDetailField->setText(text);
}
