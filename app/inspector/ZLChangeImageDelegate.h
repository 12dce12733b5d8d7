#pragma once
// What the image chooser reports to the pane that opened it. Held weakly by the chooser.
#include "app/ui/support/ZLDWeakDelegate.h"

#include <QString>
#include <memory>

class ImageSet;
class ZLImageChooserViewController;

class ZLChangeImageDelegate : public ZLDDelegateLifetime {
public:
    // The user picked a file to import (none when the panel gave no file).
    virtual void changeImageViewControllerDidSelectNewImageAtURL(ZLImageChooserViewController* chooser, const QString& path) = 0;
    // The user picked an image set of the project.
    virtual void changeImageViewControllerDidSelectProjectImage(ZLImageChooserViewController* chooser,
                                                                const std::shared_ptr<ImageSet>& imageSet) = 0;
    // The user picked a provided template the project does not hold yet: it is added to the
    // project's library together with the change it makes, as one undo step, or not at all.
    virtual void changeImageViewControllerDidSelectTemplate(ZLImageChooserViewController* chooser,
                                                            const std::shared_ptr<ImageSet>& imageSet) = 0;
    // The user picked the remove-mask tile.
    virtual void removeImageFromElement() = 0;
};
