#pragma once
// The commands of one document window as actions: each is named by its selector ("copy:",
// "toggleLeftPane:"), carries its title and key equivalent, and runs its handler when
// triggered. Before a menu shows, and whenever the window's selection or mode changes, every
// action is validated: the validator sets its enabled state and, for some, its title.
#include <QAction>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>

class QMenu;
class QWidget;

class ZLDCommandRouter : public QObject {
    Q_OBJECT
public:
    using Validator = std::function<bool(QAction*)>;

    explicit ZLDCommandRouter(QObject* parent = nullptr);

    // The action named `selector`; the key equivalent is written the desktop way (see
    // ZLDKeyEquivalents). A second command of one name replaces the handler of the first.
    QAction* addCommand(const QString& selector, const QString& title, const QString& keyEquivalent,
                        std::function<void()> handler);
    QAction* action(const QString& selector) const { return m_actions.value(selector); }
    QStringList selectors() const { return m_order; }

    // Runs the command's handler as a target-less action would reach it: whatever its
    // enabled state. Answers false for an unknown selector.
    bool sendAction(const QString& selector);

    // Runs before every command's handler (however the command is chosen): the window commits
    // a value typed into a field and left open, which the command may read, rewrite or hide.
    void setBeforeCommand(std::function<void()> before) { m_beforeCommand = std::move(before); }
    void setValidator(Validator validator) { m_validator = std::move(validator); }
    // Sets the enabled state from the validator (enabled when there is none).
    void validate(QAction* action);
    void validateAll();
    // Validates the menu's actions each time it is about to show.
    void attachMenu(QMenu* menu);
    // Adds every action to the widget, so their shortcuts work while it is active.
    void addActionsTo(QWidget* widget);

private:
    QHash<QString, QAction*> m_actions;
    QHash<QString, std::function<void()>> m_handlers;
    QStringList m_order;
    Validator m_validator;
    std::function<void()> m_beforeCommand;
};
