#pragma once
// Modal questions: a message, an informative text, buttons in order and an optional
// suppression check box. How an alert is shown is up to the installed presenter (the
// application shows a dialog, tests answer at once); with none the first button is taken and
// the check box stays off.
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

struct Alert {
    QString messageText;
    QString informativeText;
    QStringList buttons;
    bool showsSuppressionButton = false;
    // Empty: the standard title, "Do not show this message again".
    QString suppressionButtonTitle;

    QString effectiveSuppressionTitle() const;
};

struct AlertResponse {
    // Index into the buttons; 0 when the alert had none.
    int button = 0;
    bool suppressionButtonChecked = false;
};

namespace alerts {

using Presenter = std::function<AlertResponse(const Alert&)>;

// Installs the presenter and answers the one installed before.
Presenter setPresenter(Presenter presenter);
AlertResponse runModal(const Alert& alert);

} // namespace alerts
} // namespace platform
