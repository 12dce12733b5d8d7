#pragma once
// The text delegate of a numeric field: Up and Down become steps of +1 and -1 (+10 and -10 with
// Shift) handed to the delta block with the field's identifier; the end of editing hands the
// typed number to the end block, but only when the text was edited and reads as a number: cut to
// a whole number for a field that shows whole numbers (an integer end block), as typed for a field
// that shows decimals (a number end block), so that what a field shows, typed back, is taken as
// it reads. It opens and closes no undo group: the pane does that in its blocks and on key release.
#include "app/inspector/ZLTextFieldDelegate.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class ZLIncrementIntegerTextFieldDelegate : public ZLTextFieldDelegate {
public:
    using DeltaBlock = std::function<void(const QString& identifier, float delta)>;
    using EndBlock = std::function<void(const QString& identifier, int64_t value)>;
    using NumberEndBlock = std::function<void(const QString& identifier, double value)>;

    ZLIncrementIntegerTextFieldDelegate(DeltaBlock deltaBlock, EndBlock endBlock, const QString& identifier);
    // The delegate of a field that shows decimals: the typed number is handed over as typed.
    static std::unique_ptr<ZLIncrementIntegerTextFieldDelegate> takingDecimals(DeltaBlock deltaBlock, NumberEndBlock endBlock,
                                                                               const QString& identifier);

    // The step of an arrow command; 0 for any other command.
    static float deltaForCommand(ZLTextCommand command);

    bool controlTextViewDoCommandBySelector(QLineEdit* control, ZLTextCommand command) override;
    bool controlTextShouldBeginEditing(QLineEdit*) { return true; }
    bool controlTextShouldEndEditing(QLineEdit* control) override;

    const DeltaBlock& deltaBlock() const { return m_deltaBlock; }
    void setDeltaBlock(DeltaBlock block) { m_deltaBlock = std::move(block); }
    const EndBlock& endBlock() const { return m_endBlock; }
    void setEndBlock(EndBlock block) { m_endBlock = std::move(block); }
    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString& identifier) { m_identifier = identifier; }

private:
    DeltaBlock m_deltaBlock;
    EndBlock m_endBlock;
    NumberEndBlock m_numberEndBlock;
    QString m_identifier;
};
