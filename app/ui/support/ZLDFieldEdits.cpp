#include "app/ui/support/ZLDFieldEdits.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QList>
#include <QPointer>

namespace {

class EscapeRevertsTypingFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        auto* field = qobject_cast<QLineEdit*>(watched);
        return field && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier
            && ZLDFieldEdits::revertTypedValue(*field);
    }
};

} // namespace

bool ZLDFieldEdits::holdsTypedValue(const QLineEdit& field) { return field.isModified() && !field.isReadOnly(); }

bool ZLDFieldEdits::commitTypedValuesIn(QWidget& window)
{
    // Committing may rebuild rows of the window (a renamed element), taking fields away.
    QList<QPointer<QLineEdit>> fields;
    for (QLineEdit* field : window.findChildren<QLineEdit*>())
        if (field->window() == &window && holdsTypedValue(*field))
            fields.append(field);
    bool committed = false;
    for (const QPointer<QLineEdit>& field : fields) {
        if (!field || !holdsTypedValue(*field))
            continue;
        committed = true;
        // Delivered to the field alone: a Return the field does not take goes no further.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        static_cast<QObject*>(field.data())->event(&press);
        // A field that keeps its text after Return still counts as typed into; it was committed.
        if (field)
            field->setModified(false);
    }
    return committed;
}

bool ZLDFieldEdits::revertTypedValue(QLineEdit& field)
{
    if (!holdsTypedValue(field))
        return false;
    // The field's own history starts at the text last shown by the window (showing a value
    // clears it), so undoing the typing brings that text back.
    while (field.isModified() && field.isUndoAvailable())
        field.undo();
    field.setModified(false);
    return true;
}

void ZLDFieldEdits::revertOnEscape(QLineEdit& field)
{
    field.installEventFilter(new EscapeRevertsTypingFilter(&field));
}
