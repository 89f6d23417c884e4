#pragma once
#include <QByteArray>
#include <QString>
#include <QtTest>

// Notes whose layout costs the most for their size: a change of script or direction at every letter, CJK
// among Latin, letters and digits, marks, isolates, words joined by no-break spaces (each 1 MB, cut where
// they show), and a table of more blocks than one may hold (shown whole). Rows of the columns "body" and
// "cut", which the caller adds.
inline void addCostlyNoteShapes()
{
    const auto paragraph = [](const QString& unit) {
        const QByteArray bytes = unit.toUtf8();
        return "<p>" + bytes.repeated(1000000 / bytes.size());
    };
    QTest::newRow("Latin and Cyrillic alternating") << paragraph(QStringLiteral("a\u0431")) << true;
    QTest::newRow("right to left and left to right") << paragraph(QStringLiteral("a\u05d0")) << true;
    QTest::newRow("CJK and Latin") << paragraph(QStringLiteral("a\u4e2d")) << true;
    QTest::newRow("Latin and digits") << paragraph(QStringLiteral("a1")) << true;
    QTest::newRow("32 marks on each letter") << paragraph("a" + QString(32, QChar(0x301))) << true;
    QTest::newRow("isolates") << paragraph(QStringLiteral("\u2067a\u2069b")) << true;
    QTest::newRow("words joined by no-break spaces") << paragraph(QStringLiteral("word\u00a0")) << true;
    QTest::newRow("a 16 x 64 table, ten paragraphs a cell")
        << "<table>" + ("<tr>" + ("<td>" + QByteArray("<p>x").repeated(10)).repeated(16)).repeated(64) + "</table>"
        << false;
}

// An ordered list of so many items.
inline QByteArray orderedItems(int count)
{
    QByteArray items = "<ol>";
    for (int i = 0; i < count; ++i)
        items += "<li>item " + QByteArray::number(i);
    return items + "</ol>";
}
