// Whole files written through a temporary file: text written in pieces comes back exactly, a
// surrogate pair across a piece's end included, and a cancel between pieces leaves the old file
// as it was with no temporary file beside it.
#include "platform/foundation/Cancellation.h"
#include "platform/foundation/FileWriting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Text of more than two pieces, with a surrogate pair (U+1F600) lying across each piece's end.
QString textOfManyPieces()
{
    constexpr qsizetype kPiece = qsizetype(4) << 20;
    QString text(3 * kPiece, QLatin1Char('a'));
    const QString pair = QString::fromUcs4(U"\U0001F600");
    for (const qsizetype end : {kPiece, 2 * kPiece})
        text.replace(end - 1, 2, pair);
    text += QStringLiteral("é end");
    return text;
}

} // namespace

TEST(FileWriting, TextWrittenInPiecesComesBackExactly)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("big.txt"));
    const QString text = textOfManyPieces();
    ASSERT_EQ(platform::writeWholeTextFile(path, text), QString());
    EXPECT_TRUE(contentsOf(path) == text.toUtf8());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"big.txt"}));
}

TEST(FileWriting, ACancelBetweenPiecesLeavesTheOldFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("big.txt"));
    ASSERT_EQ(platform::writeWholeFile(path, "old"), QString());
    int checks = 0;
    {
        const platform::CancellationScope scope([&checks] { return ++checks > 1; });
        EXPECT_THROW(platform::writeWholeTextFile(path, textOfManyPieces()), platform::Cancelled);
    }
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(contentsOf(path), QByteArray("old"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"big.txt"}));
}
