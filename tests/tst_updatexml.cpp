// The feed's XML reader: the tree it builds, read whole or a slice at a time; its bounds on nodes and
// attributes at their figures; declared entities refused; the memory of the worst feeds under the
// feed's size bound, refused or held small; a real-sized feed read; and a hostile feed
// (one element with 150,000 attributes) through a whole check against this test's own server, which
// ends silently while the event loop keeps turning.
#include "core/Preferences.h"
#include "core/UpdateHTTPSocket.h"
#include "core/UpdaterEngine.h"
#include "platform/XmlDocument.h"
#include "support/HeapInUse.h"
#include "support/LocalWebServer.h"
#include "support/StepProbe.h"
#include "support/TestFolders.h"
#include "support/UpdateFeeds.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {
// One element holding count empty elements, or count attributes, spread over elements of perElement.
QByteArray manyElements(int count)
{
    return "<r>" + QByteArray("<a/>").repeated(count) + "</r>";
}

QByteArray manyAttributes(int count, int perElement)
{
    QByteArray text = "<r>";
    for (int i = 0; i < count; i += perElement) {
        text += "<a";
        for (int j = i; j < qMin(count, i + perElement); ++j)
            text += " n" + QByteArray::number(j) + "=\"\"";
        text += "/>";
    }
    return text + "</r>";
}

// A readable picture of a tree, one line per node, indented by depth.
QString shape(const XmlNode* node, int depth = 0)
{
    static const char* kinds[] = {"doc", "el", "text", "cdata", "other"};
    QString line = QString(depth * 2, QLatin1Char(' ')) + QLatin1String(kinds[node->kind()]);
    if (node->kind() == XmlNode::Element)
        line += QLatin1Char(' ') + node->Name() + QLatin1Char(' ') + node->GetAttribute(QStringLiteral("k"));
    if (node->kind() == XmlNode::Text || node->kind() == XmlNode::CData)
        line += QStringLiteral(" [%1]").arg(node->Value());
    QString all = line + QLatin1Char('\n');
    for (int i = 0; i < node->ChildCount(); ++i)
        all += shape(node->Child(i), depth + 1);
    return all;
}

// Worst cases for the memory a feed holds, each at most the feed's bound in size.
constexpr qsizetype kFeedBound = UpdateHTTPSocket::kFeedLimit;

// One-letter names: an element may carry each once.
QByteArray attributeName(int i)
{
    return QByteArray(1, i % 52 < 26 ? char('a' + i % 52) : char('A' + i % 52 - 26));
}

// A root holding nodes - 2 empty elements that carry the attributes between them, then one text
// that fills the feed to size.
QByteArray nodesAndText(int nodes, int attributes, qsizetype size)
{
    QByteArray text = "<r>";
    for (int i = 0, given = 0; i < nodes - 2; ++i) {
        text += "<a";
        for (int j = 0; j < 52 && given < attributes; ++j, ++given)
            text += " " + attributeName(j) + "=\"\"";
        text += "/>";
    }
    return text + QByteArray(qMax(qsizetype(1), size - text.size() - 4), 'x') + "</r>";
}

// As many attributes as the bytes allow, 52 an element.
QByteArray attributesToTheBound()
{
    QByteArray text = "<r>";
    const QByteArray element = [] {
        QByteArray element = "<a";
        for (int j = 0; j < 52; ++j)
            element += " " + attributeName(j) + "=\"\"";
        return element + "/>";
    }();
    return text + element.repeated((kFeedBound - 7) / element.size()) + "</r>";
}

std::unique_ptr<XmlDocument> readInSlices(const QByteArray& text, qsizetype slice)
{
    XmlDocument::Reader reader(text);
    for (int steps = 0; !reader.parseSome(slice); ++steps)
        if (steps > text.size() + 2)
            return nullptr;
    return reader.take();
}
} // namespace

class UpdateXmlTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Text is one node however the parser hands it over, CDATA sections and comments stand apart,
    // prefixes stay in the names, an element has only its own attributes, and slices of any size build
    // the same tree.
    void theTreeIsTheSameWholeOrInSlices_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("texts, sections, comments and prefixes")
            << QByteArray("<?xml version=\"1.0\"?>\n<!-- before -->\n<x:r xmlns:x=\"urn:x\" k=\"a&amp;b\">"
                          "one &lt;two&gt;\r\nthree&#x41;<![CDATA[<c>]]><![CDATA[]]>four<!--c--><?pi x?>"
                          "\xc3\xa9<e k=\"\t1\"/></x:r>\n")
            << QStringLiteral("doc\n"
                              "  el x:r a&b\n"
                              "    text [one <two>\nthreeA]\n"
                              "    cdata [<c>]\n"
                              "    cdata []\n"
                              "    text [four]\n"
                              "    other\n"
                              "    other\n"
                              "    text [\u00e9]\n"
                              "    el e  1\n");
        QTest::newRow("an element without the attribute before one with it")
            << QByteArray("<r><a/><b k=\"1\"/></r>") << QStringLiteral("doc\n  el r \n    el a \n    el b 1\n");
    }
    void theTreeIsTheSameWholeOrInSlices()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        const auto whole = XmlDocument::parse(text);
        QVERIFY(whole);
        QCOMPARE(shape(whole->root()), expected);
        QCOMPARE(whole->root()->Child(0)->LocalName(), QStringLiteral("r"));
        for (qsizetype slice : {1, 2, 3, 7, 64}) {
            const auto sliced = readInSlices(text, slice);
            QVERIFY2(sliced, qPrintable(QString::number(slice)));
            QCOMPARE(shape(sliced->root()), expected);
        }
    }

    // The figures the header documents, at and one past each: a change of either bound fails here.
    void theBoundsHoldAtTheirFigures_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("read");
        // The outer element is a node too.
        QTest::newRow("250,000 nodes") << manyElements(249999) << true;
        QTest::newRow("250,001 nodes") << manyElements(250000) << false;
        QTest::newRow("250,001 nodes, the last a text") << QByteArray("<r>" + QByteArray("<a/>").repeated(249999) + "t</r>")
                                                        << false;
        QTest::newRow("100,000 attributes, two per element") << manyAttributes(100000, 2) << true;
        QTest::newRow("100,001 attributes, two per element") << manyAttributes(100001, 2) << false;
        QTest::newRow("100,001 attributes, 5,000 per element") << manyAttributes(100001, 5000) << false;
        // A start tag of so many bytes, from "<" to ">", first in the text, after a declaration or
        // after thousands of elements; one long value, or attributes up to its end.
        const auto tag = [](int size, bool attributes) {
            QByteArray text = "<e";
            for (int i = 0; attributes && text.size() < size - 32; ++i)
                text += " n" + QByteArray::number(i) + "=\"\"";
            return text + " z=\"" + QByteArray(size - text.size() - 7, 'v') + "\"/>";
        };
        const QByteArray declaration = "<?xml version=\"1.0\"?>\n<!-- a feed -->\n";
        const QByteArray items = QByteArray("<i>text</i>\n").repeated(6000);
        for (int size : {65536, 65537}) {
            const bool read = size == 65536;
            QTest::addRow("a start tag of %d bytes", size) << tag(size, false) << read;
            QTest::addRow("a start tag of %d bytes after a declaration", size) << declaration + tag(size, false) << read;
            QTest::addRow("a start tag of %d bytes of attributes, deep in the text", size)
                << "<r>" + items + tag(size, true) + "</r>" << read;
        }
        // Two bytes a character: the bound is on bytes all the same.
        const auto utf16 = [&](int size, bool bigEndian) {
            const QString text = QString::fromLatin1(declaration + tag(size / 2, true));
            QByteArray bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
            for (const QChar c : text) {
                const char high = char(c.unicode() >> 8);
                const char low = char(c.unicode() & 0xff);
                bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
            }
            return bytes;
        };
        QTest::newRow("a start tag of 65,536 bytes in UTF-16") << utf16(65536, false) << true;
        QTest::newRow("a start tag of 65,538 bytes in UTF-16") << utf16(65538, false) << false;
        QTest::newRow("a start tag of 65,536 bytes in UTF-16, big-endian") << utf16(65536, true) << true;
        QTest::newRow("a start tag of 65,538 bytes in UTF-16, big-endian") << utf16(65538, true) << false;
    }
    void theBoundsHoldAtTheirFigures()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, read);
        QCOMPARE(bool(XmlDocument::parse(text)), read);
        QCOMPARE(bool(readInSlices(text, 64 * 1024)), read);
    }

    // Entities and defaults of attributes a feed declares itself are refused before anything expands;
    // the predefined entities, the character references and a document type without either still read.
    void declaredEntitiesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("read");
        QByteArray laughs = "<!DOCTYPE r [<!ENTITY l0 \"ha\">";
        for (int i = 1; i < 20; ++i)
            laughs += "<!ENTITY l" + QByteArray::number(i) + " \"" + QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
        laughs += "]><r>&l19;</r>";
        QTest::newRow("billion laughs") << laughs << false;
        QTest::newRow("one entity, never used") << QByteArray("<!DOCTYPE r [<!ENTITY e \"x\">]><r/>") << false;
        QTest::newRow("an entity in an attribute")
            << QByteArray("<!DOCTYPE r [<!ENTITY e \"x\">]><r k=\"&e;\"/>") << false;
        QTest::newRow("a parameter entity") << QByteArray("<!DOCTYPE r [<!ENTITY % p \"x\">]><r/>") << false;
        QTest::newRow("an external entity")
            << QByteArray("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>") << false;
        QTest::newRow("an undeclared entity") << QByteArray("<r>&e;</r>") << false;
        QTest::newRow("a document type without entities") << QByteArray("<!DOCTYPE r><r>&amp;&#65;</r>") << true;
        // Defaults of attributes are refused too; an attribute declared without one reads.
        QTest::newRow("an attribute's default") << QByteArray("<!DOCTYPE r [<!ATTLIST r d CDATA \"x\">]><r/>") << false;
        QTest::newRow("a fixed attribute") << QByteArray("<!DOCTYPE r [<!ATTLIST r d CDATA #FIXED \"x\">]><r/>") << false;
        QTest::newRow("an attribute without a default")
            << QByteArray("<!DOCTYPE r [<!ATTLIST r d CDATA #IMPLIED>]><r d=\"x\"/>") << true;
        // The guard against expansion leaves the references every feed may hold alone, however many.
        QTest::newRow("predefined and character references by the thousand")
            << QByteArray("<r k=\"" + QByteArray("&amp;&#65;").repeated(6000) + "\">" + QByteArray("&lt;&#x42;").repeated(30000)
                          + "</r>")
            << true;
    }
    void declaredEntitiesAreRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, read);
        const double start = threadProcessorMs();
        QCOMPARE(bool(XmlDocument::parse(text)), read);
        QVERIFY(threadProcessorMs() - start < stepBoundMs());
    }

    // However a feed is built within its size bound, it is either refused as unreadable or held in
    // under 32 MiB, while it is read a slice at a time as the check reads it and once it is read.
    // Feeds at the bounds on nodes and attributes must read; ones that go past them may be refused.
    void aFeedUnderItsBoundIsHeldSmall_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("mustRead");
        const QByteArray item = "<item><enclosure url=\"\"/></item>";
        const QByteArray pad((kFeedBound - 64) / 100000 - item.size(), 'u');
        QTest::newRow("100,000 items")
            << "<?xml version=\"1.0\"?><rss><channel>"
                   + QByteArray("<item><enclosure url=\"" + pad + "\"/></item>").repeated(100000) + "</channel></rss>"
            << true;
        QTest::newRow("250,000 nodes") << nodesAndText(250000, 0, 0) << true;
        QTest::newRow("100,000 attributes") << nodesAndText(100000 / 52 + 3, 100000, 0) << true;
        // The parser keeps a record of every name it meets while it reads.
        QByteArray named = "<r>";
        for (int i = 0; i < 249999; ++i)
            named += "<e" + QByteArray::number(i, 36) + (i < 100000 ? " a" + QByteArray::number(i, 36) + "=\"\"" : "") + "/>";
        QTest::newRow("250,000 elements and 100,000 attributes, each of its own name") << named + "</r>" << false;
        QTest::newRow("250,000 nodes, 100,000 attributes, then text")
            << nodesAndText(250000, 100000, kFeedBound) << true;
        QTest::newRow("one text") << nodesAndText(2, 0, kFeedBound) << true;
        QTest::newRow("one CDATA section") << "<r><![CDATA[" + QByteArray(kFeedBound - 19, 'x') + "]]></r>" << true;
        // The parser holds a comment whole until it ends.
        QTest::newRow("one comment") << "<r><!--" + QByteArray(kFeedBound - 14, 'x') + "--></r>" << false;
        // The parser frees what it outgrows (its buffer after a long comment, its tables of names as
        // they fill): more than its budget in all, but never that much at once.
        QByteArray outgrown = "<r><!--" + QByteArray(1500 * 1000, 'x') + "-->";
        for (int i = 0; i < 40000; ++i)
            outgrown += "<e" + QByteArray::number(i, 36) + "/>";
        QTest::newRow("a long comment, then 40,000 elements each of its own name") << outgrown + "</r>" << true;
        // Two bytes of UTF-16 a character that takes three in UTF-8.
        const QString wide = "<r>" + QString((kFeedBound - 16) / 2, QChar(0x6f2c)) + "</r>";
        QTest::newRow("one text in UTF-16, 1.5 times as long in UTF-8")
            << "\xff\xfe" + QStringEncoder(QStringConverter::Utf16LE).encode(wide) << true;
        QTest::newRow("250,000 elements nested")
            << QByteArray("<a>").repeated(250000) + QByteArray("</a>").repeated(250000) << false;
        QTest::newRow("as many nodes as the bytes allow")
            << "<r>" + QByteArray("<a/>x").repeated((kFeedBound - 7) / 5) + "</r>" << false;
        QTest::newRow("as many attributes as the bytes allow") << attributesToTheBound() << false;
        // A default declared once is handed over with every element that leaves the attribute out.
        QTest::newRow("an attribute's default given to 100,000 elements")
            << "<!DOCTYPE r [<!ATTLIST a d CDATA \"" + QByteArray(1000, 'd') + "\">]><r>"
                   + QByteArray("<a/>").repeated(100000) + "</r>"
            << false;
    }
    void aFeedUnderItsBoundIsHeldSmall()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, mustRead);
        QVERIFY2(text.size() <= kFeedBound, qPrintable(QString::number(text.size())));
        const qint64 before = heapInUse();
        qint64 highest = 0;
        std::unique_ptr<XmlDocument> document;
        {
            // The slice the check reads per step.
            XmlDocument::Reader reader(text);
            for (bool done = false; !done;) {
                done = reader.parseSome(64 * 1024);
                highest = qMax(highest, heapInUse() - before);
            }
            document = reader.take();
        }
        const qint64 held = heapInUse() - before;
        qInfo("%s, %.1f MiB; %.1f MiB at most while read, %.1f MiB held", document ? "read" : "refused",
              text.size() / 1048576.0, highest / 1048576.0, held / 1048576.0);
        QVERIFY(document || !mustRead);
        QVERIFY(highest < 32 * 1024 * 1024);
        QVERIFY(held < 32 * 1024 * 1024);
    }

    // A feed of a real size, with long release-note descriptions, reads and offers its newest item.
    void aRealSizedFeedIsRead()
    {
        TestFolders folders;
        Preferences::init();
        EngineWatch watch;
        QList<FeedItem> items;
        const QString description = "<description><![CDATA[<ul>" + QString("<li>Fixed a thing in the timer window.</li>").repeated(4)
                                    + "</ul>]]></description>";
        for (int i = 300; i > 0; --i)
            items.append(FeedItem{QStringLiteral("1.%1").arg(i < 300 ? 0 : 1), QStringLiteral("https://127.0.0.1:1/r_%1.deb").arg(i),
                                  "123456", "0123456789abcdef0123456789abcdef",
                                  "<releaseNotesLink xml:lang=\"de\">https://127.0.0.1:1/de.html</releaseNotesLink>"
                                  "<releaseNotesLink>https://127.0.0.1:1/notes.html</releaseNotesLink>" + description});
        const QByteArray feed = feedXml(items);
        QVERIFY2(feed.size() > 100 * 1024, qPrintable(QString::number(feed.size())));
        UpdaterEngine::appname = QStringLiteral("ZOKA Restolo");
        UpdaterEngine::setLastUpdateVersion(QString());
        UpdaterEngine::GotXML(feed);
        QCOMPARE(watch.offered(), QStringLiteral("1.1"));
        QCOMPARE(watch.offers.first().notes, QStringLiteral("https://127.0.0.1:1/notes.html"));
        QCOMPARE(watch.offers.first().url, QStringLiteral("https://127.0.0.1:1/r_300.deb"));
    }

    // A 1.4 MB feed whose first element carries 150,000 attributes, under the feed's size bound: the
    // check ends without a word and without an offer, the event loop keeps turning all along, and it
    // is over in a few seconds.
    void aFeedOfManyAttributesEndsSilently()
    {
        TestFolders folders;
        Preferences::init();
        EngineWatch watch;
        QByteArray feed = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"";
        for (int i = 0; i < 150000; ++i)
            feed += " a" + QByteArray::number(i) + "=\"\"";
        feed += "><channel>" + itemXml(FeedItem{"9.9"}).toUtf8() + "</channel></rss>\n";
        QVERIFY2(feed.size() > 1400000 && feed.size() < 1600000, qPrintable(QString::number(feed.size())));
        // The same feed without the attributes is offered: only they stand in the way.
        UpdaterEngine::appname = QStringLiteral("ZOKA Restolo");
        UpdaterEngine::GotXML(feedXml({FeedItem{"9.9"}}));
        QCOMPARE(watch.offered(), QStringLiteral("9.9"));
        watch.offers.clear();
        UpdaterEngine::setLastUpdateVersion(QString());

        LocalWebServer server(LocalWebServer::Https);
        server.route(QStringLiteral("/feed.xml"), LocalWebServer::page(feed));
        StepProbe probe;
        QElapsedTimer clock;
        clock.start();
        startCheck(server.url(QStringLiteral("/feed.xml")));
        QVERIFY(waitForCheck(server, 1));
        // The feed is read a slice per step: wait until the reader has let go of it.
        QTRY_VERIFY_WITH_TIMEOUT(!UpdaterEngine::updatesocket->isReadingFeed(), withRoom(5000));
        QVERIFY(watch.offers.isEmpty());
        QVERIFY(watch.errors.isEmpty());
        qInfo("longest step %.1f ms, %lld ms in all", probe.longestMs(), clock.elapsed());
        QVERIFY2(probe.longestMs() < stepBoundMs(), qPrintable(QStringLiteral("a step of %1 ms").arg(probe.longestMs())));
    }
};

QTEST_MAIN(UpdateXmlTest)
#include "tst_updatexml.moc"
