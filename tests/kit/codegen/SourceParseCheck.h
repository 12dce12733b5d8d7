#pragma once
// Parse checks of generated source: Objective-C files are checked by clang against our own
// stub headers (tests/fixtures/codegen/stubs), Swift files by the tree-sitter grammar through
// swift_parse_check.js. Files are collected first and checked in one process per language.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <vector>

namespace codegentest {

class SourceParseCheck {
public:
    SourceParseCheck();

    // The generated files of one Objective-C export (header and implementation), with a stub
    // header for every class it imports that the stubs do not declare.
    void addObjectiveC(const QString& label, const std::map<QString, QString>& files, bool mac);
    void addSwift(const QString& label, const QString& text);

    // An empty text when the tool is present; else why the check cannot run.
    static QString clangMissing();
    static QString nodeMissing();
    // The problems found, each line naming the case; empty when all parse.
    QString objectiveCProblems() const;
    QString swiftProblems() const;

    size_t objectiveCCount() const { return m_implementations.size(); }
    size_t swiftCount() const { return m_swiftFiles.size(); }

private:
    QString writeCase(const QString& label, const QString& name, const QString& text);
    QString labelled(QString output) const;

    QTemporaryDir m_dir;
    int m_cases = 0;
    std::map<QString, QString> m_labelByFolder;
    QStringList m_implementations;
    QStringList m_swiftFiles;
};

} // namespace codegentest
