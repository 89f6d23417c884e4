// The update window's release notes when a paragraph or a word never ends: a whole 1 MiB page with
// no line break, as plain text and as HTML, goes into the view while the event loop keeps turning
// (no step over the bound), and all of its text is there in the end, words uncut. Characters that
// cannot be shown are dropped, and slices never split a tag or a character.
#include "platform/HTTPSocket.h"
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
        // Made before the probe: taking the blanks out of a mebibyte of words is the test's own work,
        // seconds in the sanitizer build, and no step of the window's.
        const QString expected = withoutSpaces(QString::fromLatin1(text));
        StepProbe probe;
        window->Init(QStringLiteral("1.1"), server.url(QStringLiteral("/notes")), QStringLiteral("https://127.0.0.1:1/a.deb"),
                     10, QString(), QStringLiteral("ZOKA Restolo"));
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

    // Characters that cannot be shown go before layout: the view reads back as the notes without
    // them, also when they are a whole mebibyte, plain or packed small (the steps are the benchmark's).
    void controlCharactersAreDroppedBeforeLayout_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QString>("shown");
        const QByteArray controls = QByteArray("one") + '\0' + "two\x01\x1bthree\tfour\nfive\x7fsix\xc2\x85seven";
        QTest::newRow("controls, plain text") << controls << QByteArray("text/plain") << QByteArray()
                                              << "onetwothree\tfour\nfivesixseven";
        QTest::newRow("controls, HTML") << "<html><body><p>" + controls + "</p></body></html>" << QByteArray("text/html")
                                        << QByteArray() << "onetwothree four fivesixseven";
        QTest::newRow("controls named by references, HTML")
            << QByteArray("<p>one&#0;two&#x1B;&#x1b;three&#00000001;four&amp;five</p>") << QByteArray("text/html")
            << QByteArray() << "onetwothreefour&five";
        const QByteArray nul(kMiB - 8, '\0');
        QTest::newRow("1 MiB of NUL bytes, plain text") << "start" + nul + "end" << QByteArray("text/plain")
                                                        << QByteArray() << "startend";
        // 16 MiB of zeros in a few kilobytes: what comes up to the bound is zeros, and goes.
        QTest::newRow("NUL bytes packed small") << qCompress("start" + QByteArray(16 * kMiB, '\0') + "end").mid(4)
                                                << QByteArray("text/plain") << QByteArray("deflate") << "start";
    }
    void controlCharactersAreDroppedBeforeLayout()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, encoding);
        QFETCH(QString, shown);
        LocalWebServer server(LocalWebServer::Https);
        LocalWebServer::Response response = LocalWebServer::page(body, 200, type + "; charset=utf-8");
        if (!encoding.isEmpty())
            response.headers.append({"Content-Encoding", encoding});
        server.route(QStringLiteral("/notes"), response);
        UpdateWindow* window = showOffer(server.url(QStringLiteral("/notes")));
        HTTPSocket* socket = window->notesSocket();
        QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() == 1 && !socket->isBusy(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(window->web->toPlainText(), shown, 10000);
        QTest::qWait(100);
        QCOMPARE(window->web->toPlainText(), shown);
    }

    // Notes that go in a slice per step are cut where nothing breaks: never inside a tag, whose name
    // and attributes would show as text, and never between the halves of a character beyond the
    // first plane. Here the first slice would end inside the tag, or after a first half.
    void slicesNeverSplitATagOrACharacter_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("html");
        QTest::addColumn<QString>("shown"); // blanks aside
        const QString padding = QStringLiteral("<p>More of what is new.</p>\n").repeated(600);
        const QString paddingText = QStringLiteral("Moreofwhatisnew.").repeated(600);
        // The first slice ends at its last blank in its second half: here the one inside the tag, just
        // before the slice's end, with the tag's end beyond it.
        for (int tag : {8177, 8183, 8189}) {
            const QString head = "<p>" + QString(4090, QLatin1Char('w')) + " ";
            const QString word(tag - head.size(), QLatin1Char('v'));
            QTest::addRow("a tag across the slice's end at %d", tag)
                << head + word + "<b title=\"attr\">B</b> tail</p>\n" + padding << true
                << QString(4090, QLatin1Char('w')) + word + "Btail" + paddingText;
        }
        // A word of characters beyond the first plane, each two halves, after an odd or even start:
        // a word that long is cut at its bound, wherever that falls.
        const QString face = QString::fromUtf8("\xf0\x9f\x98\x80");
        for (int start : {0, 1, 2, 3}) {
            const QString word = QString(start, QLatin1Char('a')) + face.repeated(6000);
            QTest::addRow("plain, a word of faces after %d", start) << word + "\n" + QString(20000, QLatin1Char('z')) << false
                                                                    << word + QString(20000, QLatin1Char('z'));
            QTest::addRow("HTML, a word of faces after %d", start) << "<p>" + word + "</p>\n" + padding << true
                                                                   << word + paddingText;
        }
    }
    void slicesNeverSplitATagOrACharacter()
    {
        QFETCH(QString, body);
        QFETCH(bool, html);
        QFETCH(QString, shown);
        QVERIFY(body.size() > 16 * 1024);
        LocalWebServer server(LocalWebServer::Https);
        server.route(QStringLiteral("/notes"), LocalWebServer::page(body.toUtf8(), 200,
                                                                    html ? "text/html; charset=utf-8" : "text/plain; charset=utf-8"));
        UpdateWindow* window = showOffer(server.url(QStringLiteral("/notes")));
        QTRY_COMPARE_WITH_TIMEOUT(withoutSpaces(window->web->toPlainText()).size(), shown.size(), 20000);
        const QString text = window->web->toPlainText();
        QCOMPARE(withoutSpaces(text), shown);
        // Every first half is followed by its second, with nothing between.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i).isHighSurrogate())
                QVERIFY2(i + 1 < text.size() && text.at(i + 1).isLowSurrogate(), qPrintable(QString::number(i)));
            else if (text.at(i).isLowSurrogate())
                QVERIFY2(i > 0 && text.at(i - 1).isHighSurrogate(), qPrintable(QString::number(i)));
        }
    }

private:
    // The offer with these notes, in a window already on the screen.
    UpdateWindow* showOffer(const QString& notes)
    {
        UpdaterEngine::setLastUpdateVersion(QStringLiteral("1.1"));
        UpdateWindow* window = UpdateWindow::instance();
        window->Init(QStringLiteral("1.1"), notes, QStringLiteral("https://127.0.0.1:1/a.deb"), 10, QString(),
                     QStringLiteral("ZOKA Restolo"));
        if (!QTest::qWaitForWindowExposed(window))
            qWarning("the update window was not shown");
        return window;
    }

    std::unique_ptr<UpdateFixture> m_fixture;
};

QTEST_MAIN(ReleaseNotesTest)
#include "tst_releasenotes.moc"
