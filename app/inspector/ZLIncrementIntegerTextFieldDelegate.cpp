/*
 * Turns arrow commands and the end of editing in a numeric field into calls of stored blocks, each
 * given the field's identifier. Arrow steps are sized by deltaForCommand and go to the delta
 * block. Finished text is read by ZLEditedNumber and goes to a single end block: the number block
 * if one is set, otherwise the integer block. The end of editing is allowed on every path, whether
 * or not a block was called.
 */
#include "app/inspector/ZLIncrementIntegerTextFieldDelegate.h"

#include "app/inspector/ZLEditedNumber.h"

#include <QLineEdit>

ZLIncrementIntegerTextFieldDelegate::ZLIncrementIntegerTextFieldDelegate(DeltaBlock deltaBlock, EndBlock endBlock,
                                                                         const QString& identifier)
{
    setDeltaBlock(std::move(deltaBlock));
    setEndBlock(std::move(endBlock));
    setIdentifier(identifier);
}

std::unique_ptr<ZLIncrementIntegerTextFieldDelegate> ZLIncrementIntegerTextFieldDelegate::takingDecimals(DeltaBlock deltaBlock,
                                                                                                      NumberEndBlock endBlock,
                                                                                                      const QString& identifier)
{
    // The integer end block stays empty, and the number block is set after construction because
    // the constructor takes only the integer kind.
    auto delegate = std::make_unique<ZLIncrementIntegerTextFieldDelegate>(std::move(deltaBlock), EndBlock(), identifier);
    delegate->m_numberEndBlock = std::move(endBlock);
    return delegate;
}

float ZLIncrementIntegerTextFieldDelegate::deltaForCommand(ZLTextCommand command)
{
    switch (command) {
    case ZLTextCommand::MoveUp:
        return 1;
    case ZLTextCommand::MoveDown:
        return -1;
    case ZLTextCommand::MoveUpAndModifySelection:
        return 10;
    case ZLTextCommand::MoveDownAndModifySelection:
        return -10;
    case ZLTextCommand::Other:
        break;
    }
    return 0;
}

bool ZLIncrementIntegerTextFieldDelegate::controlTextViewDoCommandBySelector(QLineEdit*, ZLTextCommand command)
{
    if (command == ZLTextCommand::Other)
        return false;
    // The command counts as handled even when no delta block is set; only Other is answered with
    // false.
    if (m_deltaBlock)
        m_deltaBlock(m_identifier, deltaForCommand(command));
    return true;
}

bool ZLIncrementIntegerTextFieldDelegate::controlTextShouldEndEditing(QLineEdit* control)
{
    if (!control || ZLEditedNumber::refuseIfNoNumber(*control))
        return true;
    // This branch returns even when no value could be read, so the text of a decimal field never
    // falls through to the integer block and gets cut.
    if (m_numberEndBlock) {
        if (const std::optional<double> value = ZLEditedNumber::valueOf(*control))
            m_numberEndBlock(m_identifier, *value);
        return true;
    }
    if (!m_endBlock)
        return true;
    if (const std::optional<int64_t> value = ZLEditedNumber::integerValueOf(*control))
        m_endBlock(m_identifier, *value);
    return true;
}
