// A seeded random run over the feed reader and the version comparison: mangled feeds and odd version
// texts must never crash or hang them, and the comparison keeps its order rules. RESTOLO_FUZZ_SEED
// picks another seed; RESTOLO_FUZZ_ROUNDS makes the run longer.
#include "core/Preferences.h"
#include "platform/XmlDocument.h"
#include "support/TestApp.h"
#include "support/TestFolders.h"
#include "support/TimeBounds.h"
#include "support/UpdateFeeds.h"
#include "support/UpdateFixture.h"
#include "update/UpdateWindow.h"
#include "core/UpdaterEngine.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {
// Reads the seed from RESTOLO_FUZZ_SEED and falls back to the fixed default when the variable is
// unset or does not parse as an unsigned number (for example "abc"). Without a given seed, every
// run replays the same inputs.
quint32 seed()
{
    bool ok = false;
    const quint32 chosen = qEnvironmentVariable("RESTOLO_FUZZ_SEED").toUInt(&ok);
    return ok ? chosen : 20261213u;
}

// A value of zero, a negative value or text that does not parse gives the caller's own count. For
// example, "0" with normal 20000 yields 20000.
int rounds(int normal)
{
    bool ok = false;
    const int chosen = qEnvironmentVariable("RESTOLO_FUZZ_ROUNDS").toInt(&ok);
    return ok && chosen > 0 ? chosen : normal;
}

// Joins zero to seven pieces, drawn with repeats, so an empty text is as likely as any other
// length. The pieces mix digits with leading zeros, repeated dots, dashes, letters, blanks, tabs,
// non-ASCII characters and an empty piece. They also include numbers beyond the signed and
// unsigned 32-bit limits and beyond 64 bits, so number parsing overflows.
QString randomVersion(QRandomGenerator& random)
{
    static const QStringList pieces = {"0", "1", "2", "9", "10", "007", ".", ".", "-", "b", "rc", " ", "beta",
                                       "4294967297", "2147483648", "99999999999999999999", QString::fromUtf8("\u0663"),
                                       QString::fromUtf8("\u00e9"), "", "%1", "\t"};
    QString text;
    const int count = random.bounded(8);
    for (int i = 0; i < count; ++i)
        text += pieces.at(random.bounded(pieces.size()));
    return text;
}

// Takes the bytes by value, so the seed feeds in the caller's list stay intact. It applies one to
// six edits at random places: overwrite one byte, remove a run, insert a snippet, copy a slice of
// the feed itself in, or cut the rest off.
QByteArray mutate(QByteArray bytes, QRandomGenerator& random)
{
    // Snippets that break the XML in typical ways: unbalanced tags, open comments, an undefined
    // entity, a doctype that declares an entity followed by its use, invalid bytes, and empty or
    // version-carrying elements.
    static const QList<QByteArray> snippets = {
        "<item>", "</item>", "<channel>", "</rss>", "<enclosure sparkle:version=\"9\"/>", "<![CDATA[x]]>", "&amp;",
        "&bogus;", "<!--", "-->", "<?pi?>", "\"", "<", ">", "xml:lang=\"?\"", "<releaseNotesLink>",
        "<!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\">]>", "&a;", "\xff\xfe", "<title/>", "<pubDate/>"};
    const int edits = 1 + random.bounded(6);
    // The loop stops once a truncation or removal has emptied the array, since every edit draws a
    // position below its size and random.bounded needs a positive bound.
    for (int i = 0; i < edits && !bytes.isEmpty(); ++i) {
        const int at = random.bounded(int(bytes.size()));
        switch (random.bounded(5)) {
        case 0:
            bytes[at] = char(random.bounded(256));
            break;
        case 1:
            // The removed length stays within what follows the position. For example, with size
            // 100 and at 90, it draws from 0 to 10 bytes, never up to 64.
            bytes.remove(at, random.bounded(qMin(64, int(bytes.size()) - at) + 1));
            break;
        case 2:
            bytes.insert(at, snippets.at(random.bounded(snippets.size())));
            break;
        case 3:
            // Copies up to 127 bytes starting anywhere. mid clips at the end, so a start near the
            // end gives a short or empty slice.
            bytes.insert(at, bytes.mid(random.bounded(int(bytes.size())), random.bounded(128)));
            break;
        default:
            bytes.truncate(at);
            break;
        }
    }
    return bytes;
}
} // namespace

class UpdateFuzzTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qInfo("seed %u", seed());
    }

    void versionComparisonKeepsItsOrder()
    {
        QRandomGenerator random(seed());
        // Checks two rules per pair: two versions are never each newer than the other, and no
        // version is newer than itself.
        for (int i = 0; i < rounds(20000); ++i) {
            const QString a = randomVersion(random);
            const QString b = randomVersion(random);
            const bool ab = UpdaterEngine::VersionIsNewer(a, b);
            const bool ba = UpdaterEngine::VersionIsNewer(b, a);
            QVERIFY2(!(ab && ba), qPrintable(QStringLiteral("both newer: '%1' and '%2'").arg(a, b)));
            QVERIFY2(!UpdaterEngine::VersionIsNewer(a, a), qPrintable(a));
        }
    }

    void mangledFeedsNeitherCrashNorHang()
    {
        TestFolders folders;
        Preferences::init();
        QRandomGenerator random(seed());
        const QList<QByteArray> seeds = {
            feedXml({FeedItem{"1.1", "https://127.0.0.1:1/a.deb", "10", "abc",
                              "<releaseNotesLink xml:lang=\"de\">https://127.0.0.1:1/de</releaseNotesLink>"
                              "<releaseNotesLink>https://127.0.0.1:1/en</releaseNotesLink>"},
                     FeedItem{"1.0.0"}, FeedItem{"2.0b1"}}),
            "<RSS><Channel><Item><Title>t</Title><PubDate>d</PubDate><Enclosure sparkle:version=\"3\"/></Item></Channel></RSS>",
        };
        UpdaterEngine::appname = QStringLiteral("ZOKA Restolo");
        double worst = 0;
        for (int i = 0; i < rounds(3000); ++i) {
            // Each round mutates a fresh copy of one seed, so damage does not pile up from round
            // to round.
            const QByteArray feed = mutate(seeds.at(random.bounded(seeds.size())), random);
            // Mostly nothing is newer than what was last offered, so that most rounds walk every item.
            UpdaterEngine::setLastUpdateVersion(random.bounded(8) ? QStringLiteral("999") : QString());
            const double start = threadProcessorMs();
            UpdaterEngine::GotXML(feed);
            worst = qMax(worst, threadProcessorMs() - start);
            // A window opened by one feed stays up for the following rounds, so later feeds also
            // arrive while it shows. Every fiftieth round it is closed and its deferred deletion
            // is run.
            if (UpdateWindow* window = UpdateWindow::existing(); window && i % 50 == 0) {
                window->close();
                flushDeferredDeletes();
            }
        }
        // Only the slowest single feed is checked against the bound, after all rounds.
        QVERIFY2(worst < stepBoundMs(), qPrintable(QStringLiteral("one feed took %1 ms").arg(worst)));
        // Leaves no update window to the next test function.
        closeUpdateWindow();
    }

    void deepAndWideDocumentsAreRead()
    {
        // Nesting far deeper than any feed, near the deepest the parser's memory allows (about 65,000):
        // nothing in reading or freeing it recurses, so a small stack is enough.
        QByteArray deep = QByteArray("<rss>") + QByteArray("<a>").repeated(50000) + QByteArray("</a>").repeated(50000)
            + QByteArray("</rss>");
        bool read = false;
        // The parse runs on a thread with only 256 KiB of stack, where recursion over 50,000
        // levels would not fit. The lambda captures by reference, so read is only looked at after
        // wait returns.
        std::unique_ptr<QThread> reader(QThread::create([&] { read = bool(XmlDocument::parse(deep)); }));
        reader->setStackSize(256 * 1024);
        reader->start();
        QVERIFY(reader->wait(withRoom(5000)));
        QVERIFY(read);
        // The same deep document and a channel of 200,000 empty items go through the whole feed
        // path. Neither holds an item with a version, so no window may open.
        UpdaterEngine::GotXML(deep);
        QByteArray wide = "<rss><channel>" + QByteArray("<item/>").repeated(200000) + "</channel></rss>";
        UpdaterEngine::GotXML(wide);
        QVERIFY(!UpdateWindow::existing());
    }
};

QTEST_MAIN(UpdateFuzzTest)
#include "tst_updatefuzz.moc"
