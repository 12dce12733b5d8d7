#pragma once
// The style a row gives its cells: normal on an unselected row, emphasised on a selected one.
// Cells that switch their text and icons with it implement ZLDBackgroundStyleView.

enum class ZLDBackgroundStyle { Normal = 0, Emphasized = 1 };

class ZLDBackgroundStyleView {
public:
    virtual ~ZLDBackgroundStyleView() = default;
    virtual ZLDBackgroundStyle backgroundStyle() const = 0;
    virtual void setBackgroundStyle(ZLDBackgroundStyle style) = 0;
};
