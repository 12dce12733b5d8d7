#pragma once
// Modal questions: a message, an informative text, buttons in order and an optional
// suppression check box. How an alert is shown is up to the installed presenter (the
// application shows a dialog, tests answer at once); with none the first button is taken and
// the check box stays off. An alert that ends without an answer (a signal quit the application
// while it was up, its window was closed) counts as its cancel button, never as its first one.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

struct Alert {
    QString messageText;
    QString informativeText;
    // Lines shown under the texts in a scrolling list of bounded height (a long list of what
    // went wrong); the first ones only when there are very many. Empty: no list.
    QStringList detailLines;
    QStringList buttons;
    bool showsSuppressionButton = false;
    // Empty: the standard title, "Do not show this message again".
    QString suppressionButtonTitle;
    // The button an alert ended without an answer counts as; none (-1): the response says
    // AlertResponse::noAnswer and the caller does nothing the user did not choose.
    int cancelButton = -1;
    // The window the alert is about, brought forward and shown under it; null: the active one.
    QObject* window = nullptr;

    QString effectiveSuppressionTitle() const;
};

struct AlertResponse {
    static constexpr int noAnswer = -1;
    // Index into the buttons; 0 when the alert had none; noAnswer when it ended without an
    // answer and has no cancel button.
    int button = 0;
    bool suppressionButtonChecked = false;

    bool answered() const { return button != noAnswer; }
};

namespace alerts {

using Presenter = std::function<AlertResponse(const Alert&)>;

// Installs the presenter and answers the one installed before. A presenter answers noAnswer
// (or any index outside the buttons) for an alert that ended without a button chosen.
Presenter setPresenter(Presenter presenter);
AlertResponse runModal(const Alert& alert);

} // namespace alerts
} // namespace platform
