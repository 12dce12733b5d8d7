/*
 * Builds a pane's header strip and places its three children by hand, without a Qt layout, when
 * the strip is resized. The strip registers as a theme watcher, and a notification makes it reread
 * the header colour and repaint. Clicks on the add button go to the weakly held delegate, and
 * setting a different delegate shows or hides that button. The title image is stored unscaled, so
 * it can be fitted again when the icon's box changes.
 */
#include "app/ui/controls/ZLHeaderView.h"

#include "app/ui/support/ZLDImage.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/style/ZaltroStyle.h"

#include <QPainter>

ZLHeaderView::ZLHeaderView(QWidget* parent)
    : QWidget(parent)
    , m_titleImageView(new QLabel(this))
    , m_titleTextField(new QLabel(this))
    , m_titleButton(new QToolButton(this))
    , m_titleColor(ZaltroStyle::headerFontColor().toQColor())
{
    updateInterfaceWithTheme();

    QFont font = m_titleTextField->font();
    font.setPixelSize(13);
    m_titleTextField->setFont(font);
    m_titleTextField->setTextFormat(Qt::PlainText);
    m_titleTextField->setAttribute(Qt::WA_TranslucentBackground);
    setTitleColor(m_titleColor);

    m_titleImageView->setAlignment(Qt::AlignCenter);

    QIcon addIcon;
    addIcon.addPixmap(QPixmap::fromImage(ZLDImage::imageNamed(QStringLiteral("add_button"))), QIcon::Normal);
    // With auto-raise on, Qt draws a tool button under the pointer in Active mode, so this picture
    // serves as the hover look.
    addIcon.addPixmap(QPixmap::fromImage(ZLDImage::imageNamed(QStringLiteral("add_button_alt"))), QIcon::Active);
    m_titleButton->setIcon(addIcon);
    m_titleButton->setAutoRaise(true);
    m_titleButton->setFocusPolicy(Qt::NoFocus);
    connect(m_titleButton, &QToolButton::clicked, this, [this] { titleButtonPressed(); });

    ZLDThemeManager::sharedManager().registerThemeChangeWatcher(this);
    // No delegate is set yet, so the button starts hidden until setActionDelegate receives one.
    m_titleButton->setHidden(true);
}

void ZLHeaderView::setTitle(const QString& title)
{
    m_title = title;
    m_titleTextField->setText(title);
}

void ZLHeaderView::setTitleColor(const QColor& color)
{
    m_titleColor = color;
    QPalette palette = m_titleTextField->palette();
    palette.setColor(QPalette::WindowText, color);
    m_titleTextField->setPalette(palette);
}

void ZLHeaderView::setTitleImage(const QImage& image)
{
    m_titleImage = image;
    showTitleImage();
}

void ZLHeaderView::showTitleImage()
{
    const QSize box = m_titleImageView->size();
    // A strip 4 or less in height leaves an empty box with nothing to scale to, so the image goes
    // in as it is; a null image clears the label.
    if (m_titleImage.isNull() || box.isEmpty()) {
        m_titleImageView->setPixmap(QPixmap::fromImage(m_titleImage));
        return;
    }
    // Scaled down to fit, never enlarged.
    QPixmap pixmap = QPixmap::fromImage(m_titleImage);
    // Compares logical sizes: an image 40 pixels wide with a ratio of 2 counts as 20 and fits a
    // box of 24 unscaled.
    const QSizeF logical = m_titleImage.deviceIndependentSize();
    if (logical.width() > box.width() || logical.height() > box.height()) {
        // Scales to physical pixels to stay sharp: a box of 24 on a screen with ratio 2 allows 48
        // pixels, which the ratio set below shows as 24 again.
        const qreal ratio = devicePixelRatioF();
        pixmap = pixmap.scaled(box * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(ratio);
    }
    m_titleImageView->setPixmap(pixmap);
}

void ZLHeaderView::setActionDelegate(ZLHeaderViewActionDelegate* delegate)
{
    if (delegate == m_actionDelegate.get())
        return;
    m_actionDelegate = ZLDWeakDelegate<ZLHeaderViewActionDelegate>(delegate);
    m_titleButton->setHidden(delegate == nullptr);
}

void ZLHeaderView::setHeaderActionTooltip(const QString& tooltip)
{
    m_titleButton->setToolTip(tooltip);
}

void ZLHeaderView::titleButtonPressed()
{
    if (ZLHeaderViewActionDelegate* delegate = m_actionDelegate.get())
        delegate->headerViewActionClicked(this);
}

void ZLHeaderView::updateInterfaceWithTheme()
{
    m_backgroundColor = ZLDThemeManager::currentTheme()->headerColor();
    update();
}

void ZLHeaderView::receiveThemeChangeNotification(const platform::Notification&)
{
    updateInterfaceWithTheme();
}

void ZLHeaderView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), m_backgroundColor);
}

void ZLHeaderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void ZLHeaderView::layoutSubviews()
{
    // Icon and button are squares (height - 4) centred vertically; 5-point margins and gaps; the
    // title takes the rest.
    const int side = std::max(0, height() - 4);
    const int top = (height() - side) / 2;
    const int margin = 5;
    m_titleImageView->setGeometry(margin, top, side, side);
    m_titleButton->setGeometry(width() - margin - side, top, side, side);
    m_titleButton->setIconSize(QSize(side, side));
    // In a strip 200 by 24, side is 20: the icon sits at x 5, the button at 175, and the title
    // starts at 30 with a width of 140. The button's room is kept even while it is hidden.
    const int titleX = margin + side + margin;
    const int titleWidth = std::max(0, width() - titleX - margin - side - margin);
    const int titleHeight = m_titleTextField->sizeHint().height();
    m_titleTextField->setGeometry(titleX, (height() - titleHeight) / 2, titleWidth, titleHeight);
    // The icon's box may have a new size, so the picture is fitted again from the stored image.
    showTitleImage();
}
