#pragma once
// Errors of the document model's operations: a call the tree cannot carry out (an index
// outside a child list, an element that cannot go where it was asked to).
#include <QString>
#include <stdexcept>

class ZLModelError : public std::runtime_error {
public:
    explicit ZLModelError(const QString& message);

    static ZLModelError indexOutOfRange(const char* operation, uint64_t index, uint64_t count);
    static ZLModelError invalidChild(const char* operation, const QString& reason);
};
