/*
 * Maps the class type and custom class name of the selected elements, or of the canvas when
 * nothing is selected, to a pop-up and a name field. updateViewFromModel fills the controls; a
 * user's pick goes through popUpCategoryChanged, which adjusts the controls, shows its notes and
 * then calls updateModelFromView, while a finished name edit calls that directly. Pop-up positions
 * 0 to 2 double as class type values in both directions. A temporary fourth item marks a mixed
 * selection.
 */
#include "app/inspector/ZLDTypePropertyViewController.h"

#include "app/inspector/ZLInspectorWindow.h"
#include "app/inspector/ZLPaneRow.h"
#include "app/inspector/ZLPropertyIconButton.h"
#include "app/ui/support/ZLDFieldEdits.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Alert.h"
#include "platform/foundation/UserDefaults.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// These positions are also written to the model as class types, so the order of the items added in
// the constructor must match the class type values; position 0 is the default type.
constexpr int kButtonIndex = 1;
constexpr int kCustomIndex = 2;

// A pop-up that validates its Button item each time its menu opens.
class ZLDTypePopUpButton : public QComboBox {
public:
    // The check is passed in as a function and not as a value because the selection and its
    // children can change between two openings of the menu.
    ZLDTypePopUpButton(QWidget* parent, std::function<bool()> buttonItemEnabled)
        : QComboBox(parent)
        , m_buttonItemEnabled(std::move(buttonItemEnabled))
    {
    }
    void setButtonItemEnabled(bool enabled)
    {
        if (auto* items = qobject_cast<QStandardItemModel*>(model()); items && items->item(kButtonIndex))
            items->item(kButtonIndex)->setEnabled(enabled);
    }
    void showPopup() override
    {
        // Has to run before the base class opens the list, so that the item appears in its current
        // state.
        setButtonItemEnabled(m_buttonItemEnabled());
        QComboBox::showPopup();
    }

private:
    std::function<bool()> m_buttonItemEnabled;
};

QString iconAccessorForClassType(int64_t classType)
{
    switch (classType) {
    case ZLElementClassTypeDefault: return QStringLiteral("propTypeImageIMG");
    case ZLElementClassTypeButton: return QStringLiteral("propTypeButtonIMG");
    default: return QStringLiteral("propTypeCustomIMG");
    }
}

} // namespace

void ZLDTypePropertyViewController::registerDefaults()
{
    platform::UserDefaults::standard().registerDefaults({{showCustomTypeWarningKey(), true}});
}

ZLDTypePropertyViewController::ZLDTypePropertyViewController(QWidget* parent)
    : QWidget(parent)
{
    // A function-level static runs the registration once, with the first pane built, and not again
    // for later ones.
    static const bool registered = (registerDefaults(), true);
    (void)registered;
    setObjectName(QStringLiteral("ZLDTypePropertyViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    QHBoxLayout* row = ZLPaneRow::makeHeaderRow(this, QStringLiteral("Type"), m_iconButton);
    layout->addLayout(row);
    auto* popUp = new ZLDTypePopUpButton(this, [this] { return validateButtonMenuItem(); });
    popUp->addItems({ZLElementClassTypeDefaultString, ZLElementClassTypeButtonString, ZLElementClassTypeCustomString});
    m_typeCategoryPopUpButton = popUp;
    row->addWidget(m_typeCategoryPopUpButton);
    m_typeNameTextField = new QLineEdit(this);
    m_typeNameTextField->setPlaceholderText(QStringLiteral("Class Name"));
    layout->addWidget(m_typeNameTextField);
    ZLDFieldEdits::revertOnEscape(*m_typeNameTextField);
    // activated is sent for the user's picks alone, not for setCurrentIndex, so
    // updateViewFromModel can set the pop-up without writing back to the model.
    connect(m_typeCategoryPopUpButton, qOverload<int>(&QComboBox::activated), this, &ZLDTypePropertyViewController::popUpCategoryChanged);
    connect(m_typeNameTextField, &QLineEdit::editingFinished, this, &ZLDTypePropertyViewController::updateModelFromView);
    ZLDThemeManager::sharedManager().registerThemeChangeWatcher(this);
}

std::shared_ptr<ZLDocument> ZLDTypePropertyViewController::document() const { return m_wc ? m_wc->document() : nullptr; }

std::vector<std::shared_ptr<ZLElement>> ZLDTypePropertyViewController::selectedElements() const
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || !doc->selectionManager())
        return {};
    return doc->selectionManager()->selectedElements();
}

void ZLDTypePropertyViewController::setWc(ZLInspectorWindow* wc)
{
    m_wc = wc;
    updateViewFromModel();
    m_registration.attach(this, this, document(), ZLPaneModelRegistration::Selection | ZLPaneModelRegistration::Project);
    refreshInterface();
}

bool ZLDTypePropertyViewController::shouldDisplayPropertyPane() const
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || !doc->project())
        return false;
    // A single text element in the selection hides the pane. An empty selection passes the loop,
    // which lets setup mode show the pane for the canvas.
    for (const std::shared_ptr<ZLElement>& element : selectedElements())
        if (element->isText())
            return false;
    return doc->project()->isSetupMode();
}

// An empty selection means the canvas is being edited, which cannot be a button. Otherwise one
// element with subelements is enough to rule the type out for the whole selection.
bool ZLDTypePropertyViewController::validateButtonMenuItem() const
{
    const std::vector<std::shared_ptr<ZLElement>> elements = selectedElements();
    if (elements.empty())
        return false;
    for (const std::shared_ptr<ZLElement>& element : elements)
        if (element->subelementCount() > 0)
            return false;
    return true;
}

// Found by title, since the item is there only while the selection is mixed. It sits last, so
// removing it leaves positions 0 to 2 as they are.
void ZLDTypePropertyViewController::removeMixedItem()
{
    const int index = m_typeCategoryPopUpButton->findText(mixedTitle(), Qt::MatchExactly);
    if (index >= 0)
        m_typeCategoryPopUpButton->removeItem(index);
}

void ZLDTypePropertyViewController::setIcon(const QString& accessor)
{
    m_iconName = accessor;
    const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme();
    const QImage image = theme ? theme->imageForAccessor(accessor) : QImage();
    ZLPaneRow::applyTheme(m_iconButton, image);
}

void ZLDTypePropertyViewController::showNameField(bool shown)
{
    m_typeNameTextField->setEnabled(shown);
    m_typeNameTextField->setVisible(shown);
}

void ZLDTypePropertyViewController::updateViewFromModel()
{
    // Off until showPopup checks it again. The item can still be made current from code, so an
    // element that is already a button shows correctly.
    static_cast<ZLDTypePopUpButton*>(m_typeCategoryPopUpButton)->setButtonItemEnabled(false);
    const std::shared_ptr<ZLDocument> doc = document();
    const std::vector<std::shared_ptr<ZLElement>> elements = selectedElements();
    std::shared_ptr<ZLElement> shown = elements.empty() ? nullptr : elements.front();
    // With nothing selected the canvas stands in, the same fallback updateModelFromView uses when
    // it writes.
    if (!shown && doc && doc->project())
        shown = doc->project()->canvas();
    const bool sameCategory = ZLElement::elementsHaveSameClassType(elements);
    const bool sameName = ZLElement::elementsHaveSameCustomClassType(elements);
    // Clears the mark of an earlier refresh first; otherwise a second mixed selection in a row
    // would add a second one.
    removeMixedItem();
    if (!sameCategory || !shown) {
        setIcon(QStringLiteral("propTypeCustomIMG"));
        m_typeCategoryPopUpButton->addItem(mixedTitle());
        // The mark was just appended after the three types, so this selects position 3.
        m_typeCategoryPopUpButton->setCurrentIndex(m_typeCategoryPopUpButton->count() - 1);
    } else {
        setIcon(iconAccessorForClassType(shown->classType()));
        m_typeCategoryPopUpButton->setCurrentIndex(int(shown->classType()));
    }
    // Names are compared apart from categories: two custom elements with different class names
    // keep the Custom category but show an empty name.
    m_typeNameTextField->setText(shown && sameName ? shown->customClassType() : QString());
    showNameField(shown && sameCategory && shown->classType() == ZLElementClassTypeCustom);
}

// Runs for a user's pick. The controls change first and the model is written last, after the notes
// below have been closed.
void ZLDTypePropertyViewController::popUpCategoryChanged(int index)
{
    if (index == kButtonIndex && !validateButtonMenuItem()) {
        // Reached without the menu (keys on the closed pop-up): the canvas and elements with
        // children cannot become buttons.
        updateViewFromModel();
        return;
    }
    removeMixedItem();
    switch (index) {
    case kCustomIndex:
        showNameField(true);
        setIcon(QStringLiteral("propTypeCustomIMG"));
        break;
    case kButtonIndex:
        showNameField(false);
        setIcon(QStringLiteral("propTypeButtonIMG"));
        showButtonReminderAlert();
        break;
    case 0:
        showNameField(false);
        setIcon(QStringLiteral("propTypeImageIMG"));
        break;
    default:
        break;
    }
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // The registered default is true, so the first custom pick shows the note; storing false
    // afterwards keeps it from showing again.
    if (index == kCustomIndex && defaults.boolForKey(showCustomTypeWarningKey())) {
        platform::Alert note;
        note.messageText = QStringLiteral("Note");
        note.informativeText = QStringLiteral("When exporting iOS code, custom types must subclass UIImageView if the element "
                                              "has an image (UIView otherwise). For Mac export, must be a CALayer subclass.");
        note.buttons = {QStringLiteral("Ok")};
        platform::alerts::runModal(note);
        defaults.setObjectForKey(false, showCustomTypeWarningKey());
    }
    updateModelFromView();
}

// Comes up on each pick of Button until the user ticks the suppression box, which is stored in the
// user defaults.
void ZLDTypePropertyViewController::showButtonReminderAlert()
{
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    if (defaults.boolForKey(suppressElementButtonWarningKey()))
        return;
    platform::Alert reminder;
    reminder.messageText = QStringLiteral("Reminder");
    reminder.informativeText = QStringLiteral("Reminder: Subelements cannot be added to buttons");
    reminder.buttons = {QStringLiteral("Ok")};
    reminder.showsSuppressionButton = true;
    if (platform::alerts::runModal(reminder).suppressionButtonChecked)
        defaults.setObjectForKey(true, suppressElementButtonWarningKey());
}

// Writes both the category and the name to each target, so the name field's text is stored even
// when the category is not Custom.
void ZLDTypePropertyViewController::updateModelFromView()
{
    const QString name = m_typeNameTextField->text();
    const int index = m_typeCategoryPopUpButton->currentIndex();
    // An index outside 0 to 2, such as -1 for no current item, is written as the default type and
    // never reaches the model as a number.
    const int64_t type = index >= 0 && index <= kCustomIndex ? int64_t(index) : int64_t(ZLElementClassTypeDefault);
    std::vector<std::shared_ptr<ZLElement>> elements = selectedElements();
    const std::shared_ptr<ZLDocument> doc = document();
    if (elements.empty() && doc && doc->project() && doc->project()->canvas())
        elements.push_back(doc->project()->canvas());
    for (const std::shared_ptr<ZLElement>& element : elements) {
        element->setClassType(type);
        element->setCustomClassType(name);
    }
}
