/*
 * Hands an alert to the installed presenter and normalises the reply to a valid button index, 0
 * without buttons, or noAnswer.
 */
#include "platform/foundation/Alert.h"

#include <mutex>

namespace platform {

QString Alert::effectiveSuppressionTitle() const
{
    return suppressionButtonTitle.isEmpty() ? QStringLiteral("Do not show this message again") : suppressionButtonTitle;
}

namespace alerts {
namespace {

std::mutex& presenterMutex()
{
    static std::mutex mutex;
    return mutex;
}

Presenter& installedPresenter()
{
    static Presenter presenter;
    return presenter;
}

} // namespace

Presenter setPresenter(Presenter presenter)
{
    const std::lock_guard lock(presenterMutex());
    // Leaves the former presenter in the parameter to return.
    std::swap(installedPresenter(), presenter);
    return presenter;
}

AlertResponse runModal(const Alert& alert)
{
    // The copy lets the lock go before the call; a presenter raising another alert would otherwise
    // deadlock on this non-recursive mutex.
    Presenter presenter;
    {
        const std::lock_guard lock(presenterMutex());
        presenter = installedPresenter();
    }
    if (!presenter)
        return {};
    AlertResponse response = presenter(alert);
    if (alert.buttons.isEmpty()) {
        response.button = 0;
        return response;
    }
    // No button chosen counts as the alert's cancel button, or stays no answer.
    if (response.button < 0 || response.button >= alert.buttons.size()) {
        // With two buttons and cancelButton 1, a reply of 2 becomes 1; with cancelButton 5 it
        // becomes noAnswer.
        const bool hasCancel = alert.cancelButton >= 0 && alert.cancelButton < alert.buttons.size();
        response.button = hasCancel ? alert.cancelButton : AlertResponse::noAnswer;
        response.suppressionButtonChecked = false;
    }
    return response;
}

} // namespace alerts
} // namespace platform
