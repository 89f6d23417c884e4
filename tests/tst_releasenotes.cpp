// The update window's release notes when a paragraph or a word never ends: a whole 1 MiB page with
// no line break, as plain text and as HTML, goes into the view while the event loop keeps turning
// (no step over the bound), and all of its text is there in the end, words uncut.
#include "support/LocalWebServer.h"
#include "support/StepProbe.h"
#include "support/UpdateFixture.h"
#include "update/UpdateWindow.h"
#include "core/UpdaterEngine.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

namespace {
constexpr int kMiB = 1024 * 1024;

// Ordinary words, one after the other, up to the size.
QByteArray paragraph(int size)
{
    static const QList<QByteArray> words = {"the", "countdown", "keeps", "its", "time", "when", "computer",
                                            "wakes", "from", "sleep,", "and", "timer", "window", "shows"};
    QByteArray text;
    text.reserve(size);
    for (int i = 0; text.size() < size; ++i)
        text += words.at(i % words.size()) + ' ';
    text.truncate(size);
    return text;
}

QString withoutSpaces(QString text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.remove(space);
}
} // namespace

class ReleaseNotesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_fixture = std::make_unique<UpdateFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void notesWithoutALineBreakKeepTheWindowAnswering_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("text"); // what the view is to show, blanks aside
        const QByteArray head = "<html><body><p>";
        const QByteArray tail = "</p></body></html>";
        const QByteArray word(kMiB, 'w');
        QTest::newRow("one word, plain text") << word << QByteArray("text/plain") << word;
        const QByteArray htmlWord(kMiB - head.size() - tail.size(), 'w');
        QTest::newRow("one word, HTML") << head + htmlWord + tail << QByteArray("text/html") << htmlWord;
        const QByteArray words = paragraph(kMiB);
        QTest::newRow("one paragraph, plain text") << words << QByteArray("text/plain") << words;
        const QByteArray htmlWords = paragraph(kMiB - head.size() - tail.size());
        QTest::newRow("one paragraph, HTML") << head + htmlWords + tail << QByteArray("text/html") << htmlWords;
    }
    void notesWithoutALineBreakKeepTheWindowAnswering()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, text);
        QCOMPARE(body.size(), kMiB);
        LocalWebServer server(LocalWebServer::Https);
        server.route(QStringLiteral("/notes"), LocalWebServer::page(body, 200, type + "; charset=utf-8"));
        UpdaterEngine::setLastUpdateVersion(QStringLiteral("1.1"));
        UpdateWindow* window = UpdateWindow::instance();
        // The window is built and shown first: only the notes are watched.
        window->Init(QStringLiteral("1.1"), QString(), QStringLiteral("https://127.0.0.1:1/a.deb"), 10, QString(),
                     QStringLiteral("ZOKA Restolo"));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        StepProbe probe;
        window->Init(QStringLiteral("1.1"), server.url(QStringLiteral("/notes")), QStringLiteral("https://127.0.0.1:1/a.deb"),
                     10, QString(), QStringLiteral("ZOKA Restolo"));
        const QString expected = withoutSpaces(QString::fromLatin1(text));
        // Cheap to ask while the notes go in: their length, until it stops growing.
        QTextDocument* document = window->web->document();
        QTRY_VERIFY_WITH_TIMEOUT(document->characterCount() > expected.size(), 60000);
        for (int count = 0; count != document->characterCount();) {
            count = document->characterCount();
            QTest::qWait(200);
        }
        const double longest = probe.longestMs();
        QCOMPARE(withoutSpaces(window->web->toPlainText()), expected);
        // Breaks go between words where there are any.
        static const QRegularExpression space(QStringLiteral("\\s+"));
        if (text.contains(' '))
            QCOMPARE(window->web->toPlainText().split(space, Qt::SkipEmptyParts).size(),
                 QString::fromLatin1(text).split(space, Qt::SkipEmptyParts).size());
        // No paragraph grows with the notes: laying out one that did would cost more at every slice (a
        // paragraph of 1 MiB takes seconds); a few slices' worth at most.
        int longestParagraph = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            longestParagraph = qMax(longestParagraph, block.length());
        QVERIFY2(longestParagraph <= 16 * 1024, qPrintable(QStringLiteral("a paragraph of %1").arg(longestParagraph)));
        qInfo("longest step %.1f ms", longest);
        QVERIFY2(longest < stepBoundMs(), qPrintable(QStringLiteral("a step of %1 ms").arg(longest)));
    }

private:
    std::unique_ptr<UpdateFixture> m_fixture;
};

QTEST_MAIN(ReleaseNotesTest)
#include "tst_releasenotes.moc"
