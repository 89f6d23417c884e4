// The release notes' bytes read as browsers read them: an invalid sequence is one U+FFFD for what it
// spans and never shifts what follows, the <meta> prescan finds what browsers find in the first 1024
// bytes, and every label reads by the table browsers read it by, through the reading process.
#include "support/TimeBounds.h"
#include "update/NotesEncoding.h"
#include "update/NotesReader.h"

#include <QSignalSpy>
#include <QTextDocument>
#include <QtTest>

namespace {
ReadNotes readNotes(const QByteArray& body, const QByteArray& contentType)
{
    NotesReader reader;
    QSignalSpy done(&reader, &NotesReader::done);
    reader.read(body, contentType, false);
    if (!done.wait(int(kNotesReadMs)) || done.size() != 1)
        return {QStringLiteral("(no answer)"), {}};
    // The first argument of the single done emission, taken out of its QVariant as ReadNotes.
    return done.takeFirst().at(0).value<ReadNotes>();
}

// Compares against what Qt shows after importing the markup, not the markup itself: tags are gone
// and references are their characters.
QString shownText(const ReadNotes& notes)
{
    QTextDocument document;
    document.setHtml(notes.markup);
    return document.toPlainText();
}

// Builds a UTF-16LE body: the FF FE byte order mark, then each unit low byte first, so 0xD800
// becomes the bytes 00 D8.
QByteArray utf16le(std::initializer_list<char16_t> units)
{
    QByteArray bytes("\xff\xfe");
    for (const char16_t unit : units)
        bytes += char(unit & 0xff), bytes += char(unit >> 8);
    return bytes;
}

// The big-endian twin of utf16le: FE FF, then each unit high byte first, so 0xDC00 becomes DC 00.
QByteArray utf16be(std::initializer_list<char16_t> units)
{
    QByteArray bytes("\xfe\xff");
    for (const char16_t unit : units)
        bytes += char(unit >> 8), bytes += char(unit & 0xff);
    return bytes;
}
} // namespace

// Two data-driven checks: one sends bytes through NotesReader and Qt's import, the other calls
// NotesEncoding::decode directly.
class NotesEncodingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What the notes show, read by the reading process: each row as a browser shows it.
    void notesShowAsBrowsersShowThem_data()
    {
        QTest::addColumn<QByteArray>("notes");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("text");
        const QByteArray html("text/html");
        // Builds a Content-Type carrying a charset parameter; charset("big5") gives "text/html;
        // charset=big5".
        const auto charset = [](const char* label) { return QByteArray("text/html; charset=") + label; };
        // An invalid UTF-16 unit is one error, and the units after it are read as they were sent.
        QTest::newRow("UTF-16LE, a lone high surrogate")
            << QByteArray("\xff\xfe" "a\0" "\x00\xd8" "b\0" "c\0" "d\0", 12) << html << QStringLiteral("a\ufffdbcd");
        // A low surrogate with no high one before it is a single U+FFFD, and 'b' and 'c' still
        // read.
        QTest::newRow("UTF-16BE, a lone low surrogate") << utf16be({u'a', 0xdc00, u'b', u'c'}) << html
                                                        << QStringLiteral("a\ufffdbc");
        // The first 0xD800 has no low surrogate after it and becomes U+FFFD; the second pairs with
        // 0xDC00 into U+10000, so the error takes one unit only.
        QTest::newRow("UTF-16LE, a high surrogate before a pair")
            << utf16le({u'a', 0xd800, 0xd800, 0xdc00, u'b'}) << html << QStringLiteral("a\ufffd\U00010000b");
        // E1 opens a three-byte character; 'b' is no continuation byte, so E1 80 together are one
        // U+FFFD and 'b' stays itself.
        QTest::newRow("UTF-8, the start of a character cut by a letter") << QByteArray("<p>a\xe1\x80" "b") << html
                                                                         << QStringLiteral("a\ufffdb");
        // The prescan of the first 1024 bytes.
        const QByteArray koi8("<p>\xf0\xd2\xc9");
        const QString pri = QStringLiteral("\u041f\u0440\u0438");
        QTest::newRow("<meta charset = \"koi8-r\">") << "<meta charset = \"koi8-r\">" + koi8 << html << pri;
        // A tab before the '=' is a blank like any other.
        QTest::newRow("<meta charset\\t=koi8-r>") << "<meta charset\t=koi8-r>" + koi8 << html << pri;
        QTest::newRow("<meta http-equiv = ... content = ...>")
            << "<meta http-equiv = \"Content-Type\" content = \"text/html; charset=koi8-r\">" + koi8 << html << pri;
        // The 1100-byte title pushes the tag's '>' past byte 1024, so the prescan finds no charset
        // and the default UTF-8 reads C3 A9 as é.
        QTest::newRow("a <meta> not closed in the first 1024 bytes is UTF-8")
            << "<meta charset=\"koi8-r\" title=\"" + QByteArray(1100, 'x') + "\"><p>caf\xc3\xa9" << html
            << QStringLiteral("caf\u00e9");
        // The charset attribute comes first and decides; the content's latin1 is not looked at.
        QTest::newRow("a charset before a content") << "<meta charset=koi8-r http-equiv=content-type "
                                                       "content=\"text/html; charset=latin1\">" + koi8 << html << pri;
        // A content attribute counts only beside http-equiv, so this one is ignored and the notes
        // fall back to UTF-8.
        QTest::newRow("a content without http-equiv is UTF-8") << QByteArray("<meta content=\"text/html; charset=koi8-r\">"
                                                                             "<p>caf\xc3\xa9")
                                                               << html << QStringLiteral("caf\u00e9");
        QTest::newRow("a label in blanks") << "<meta charset=\" koi8-r\t\">" + koi8 << html << pri;
        // The first charset attribute wins over a repeated one.
        QTest::newRow("a charset said twice") << "<meta charset=koi8-r charset=latin1>" + koi8 << html << pri;
        // A <meta> naming UTF-16, in any case, yields UTF-8, so C3 A9 still reads as é.
        QTest::newRow("<meta charset=utf-16> is UTF-8") << QByteArray("<meta charset=utf-16><p>caf\xc3\xa9") << html
                                                        << QStringLiteral("caf\u00e9");
        QTest::newRow("<meta charset=utf-16be> is UTF-8") << QByteArray("<meta charset=UTF-16BE><p>caf\xc3\xa9") << html
                                                          << QStringLiteral("caf\u00e9");
        // Named in a <meta>, x-user-defined is read by windows-1252, where 0x80 is the euro sign.
        QTest::newRow("<meta charset=x-user-defined> is windows-1252")
            << QByteArray("<meta charset=x-user-defined><p>\x80 5") << html << QStringLiteral("\u20ac 5");
        // Labels and their tables.
        QTest::newRow("shift_jis: 0x5C is the backslash") << QByteArray("<p>C:\x5cnotes") << charset("shift_jis")
                                                          << QStringLiteral("C:\\notes");
        // 0x85 opens a two-byte character, but 85 A1 maps to nothing, so both bytes give a single
        // U+FFFD and 'b' follows unharmed.
        QTest::newRow("shift_jis: a lead and a byte no character has are one error")
            << QByteArray("<p>a\x85\xa1" "b") << charset("shift_jis") << QStringLiteral("a\ufffdb");
        // Given in the header, x-user-defined keeps its own table: 0x80 becomes U+F780 and 0xFF
        // becomes U+F7FF.
        QTest::newRow("x-user-defined in the header") << QByteArray("<p>a\x80\xff") << charset("x-user-defined")
                                                      << QStringLiteral("a\uf780\uf7ff");
        QTest::newRow("euc-jp: the wave dash") << QByteArray("<p>1\xa1\xc1" "2") << charset("euc-jp")
                                               << QStringLiteral("1\uff5e2");
        // ESC $ B switches to JIS X 0208, "!A" is the same character as euc-jp's A1 C1, and ESC (
        // B returns to ASCII.
        QTest::newRow("iso-2022-jp: the wave dash") << QByteArray("<p>1\x1b$B!A\x1b(B2") << charset("iso-2022-jp")
                                                    << QStringLiteral("1\uff5e2");
        QTest::newRow("big5: 0xA145") << QByteArray("<p>a\xa1\x45" "b") << charset("big5") << QStringLiteral("a\u2027b");
        QTest::newRow("gb18030: 0xFE51") << QByteArray("<p>a\xfe\x51" "b") << charset("gb18030")
                                         << QStringLiteral("a\ue816b");
        QTest::newRow("gb18030: a lead and 0xFF are one error") << QByteArray("<p>a\x81\xff" "b") << charset("gb18030")
                                                                << QStringLiteral("a\ufffdb");
        QTest::newRow("koi8-u: 0xAE") << QByteArray("<p>\xae") << charset("koi8-u") << QStringLiteral("\u045e");
        QTest::newRow("macintosh: 0xF0") << QByteArray("<p>\xf0") << charset("macintosh") << QStringLiteral("\uf8ff");
        // 0xEC is a combining acute that stays after 'a' as a separate U+0301, not composed into
        // one precomposed letter.
        QTest::newRow("windows-1258 composes nothing") << QByteArray("<p>a\xec") << charset("windows-1258")
                                                       << QStringLiteral("a\u0301");
    }
    void notesShowAsBrowsersShowThem()
    {
        QFETCH(QByteArray, notes);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, text);
        QCOMPARE(shownText(readNotes(notes, contentType)), text);
    }

    // The decoders alone, for what the notes' text drops or blanks (control characters, the ideographic
    // space) and for a body cut short.
    void bytesDecodeAsBrowsersDecodeThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("label");
        QTest::addColumn<bool>("cutShort");
        QTest::addColumn<QString>("text");
        // Every row added through this lambda decodes as a complete body (cutShort false).
        const auto row = [](const char* name, const QByteArray& bytes, const char* label, const QString& text) {
            QTest::newRow(name) << bytes << QByteArray(label) << false << text;
        };
        row("shift_jis: 0x80, half-width katakana, leads past 0xA0", "a\x80\xb1\xe0\x40" "b", "shift_jis",
            QStringLiteral("a\u0080\uff71\u6f3eb"));
        row("shift_jis: a lead before an ASCII byte", "\x85" "A", "shift_jis", QStringLiteral("\ufffdA"));
        row("shift_jis: a lead before 0x7F, which no trail is", "\x81\x7f", "shift_jis", QStringLiteral("\ufffd\u007f"));
        row("euc-jp: JIS X 0208 past the first rows, JIS X 0212, katakana", "\xe0\xa1\x8f\xb0\xa1\x8e\xb1",
            "euc-jp", QStringLiteral("\u71f9\u4e02\uff71"));
        row("euc-kr: its rows and the additions before them", "\xb0\xa1\x81\x41", "euc-kr",
            QStringLiteral("\uac00\uac02"));
        row("big5: a letter with its mark, trails past 0xA0", "\x88\x62\xa4\xa4\xa1\xc2", "big5",
            QStringLiteral("\u00ca\u0304\u4e2d\u00af"));
        // 0x80 alone is the euro sign; the four-byte forms 81 30 81 30, 90 30 81 30 and 84 31 A4
        // 39 give U+0080, U+10000 and U+FFFF.
        row("gb18030: 0x80, four bytes", "\x80\x81\x30\x81\x30\x90\x30\x81\x30\x84\x31\xa4\x39", "gb18030",
            QStringLiteral("\u20ac\u0080\U00010000\uffff"));
        row("gb18030: four bytes of the characters two bytes now hold", "\x82\x35\x90\x37\x84\x31\x82\x36", "gb18030",
            QStringLiteral("\u9fb4\ufe10"));
        // In 81 30 81 41, the fourth byte lies outside 0x30–0x39, giving one error, and reading
        // resumes at the second byte: '0', then 81 41 as U+4E04. In 81 30 41, the third byte is no
        // lead, so '0' and 'A' are read again.
        row("gb18030: four bytes broken at the fourth and at the third", "\x81\x30\x81\x41\x81\x30\x41", "gb18030",
            QStringLiteral("\ufffd0\u4e04\ufffd0A"));
        row("iso-2022-jp: JIS-Roman, katakana", "\x1b(J\\~\x1b(I1!", "iso-2022-jp",
            QStringLiteral("\u00a5\u203e\uff71\uff61"));
        // The second escape follows the first with no text between them, which makes it an error;
        // 'A' is still read in ASCII.
        row("iso-2022-jp: two escapes with nothing between", "\x1b(B\x1b(B" "A", "iso-2022-jp", QStringLiteral("\ufffdA"));
        // Each form's bytes fail one by one, 3 + 3 + 4 + 4 + 2, which gives the 16 replacement
        // characters between 'a' and 'b'.
        row("UTF-8: overlong, surrogate and past U+10FFFF forms",
            "a\xe0\x80\x80\xed\xa0\x80\xf0\x8f\xbf\xbf\xf4\x90\x80\x80\xc0\xaf" "b", "utf-8",
            QLatin1Char('a') + QString(16, QChar::ReplacementCharacter) + QLatin1Char('b'));
        row("x-mac-cyrillic: 0xFF", "\xff", "x-mac-cyrillic", QStringLiteral("\u20ac"));
        row("windows-1255: 0xCA", "\xca", "windows-1255", QStringLiteral("\u05ba"));
        row("koi8-u: 0xBE", "\xbe", "koi8-u", QStringLiteral("\u040e"));
        row("macintosh: 0xC6", "\xc6", "macintosh", QStringLiteral("\u2206"));
        // 0x8E opens half-width katakana, but 0x80 is none, so the pair is one error and 'b'
        // survives.
        QTest::newRow("euc-jp: 0x8E and a byte no character has are one error") << QByteArray("a\x8e\x80" "b")
                                                                                 << QByteArray("euc-jp") << false
                                                                                 << QStringLiteral("a\ufffdb");
        QTest::newRow("gbk: 0xA3A0, the ideographic space") << QByteArray("a\xa3\xa0" "b") << QByteArray("gbk") << false
                                                            << QStringLiteral("a\u3000b");
        // windows-1250 has no character at 0x81, so the byte becomes the code point U+0081.
        QTest::newRow("windows-1250: 0x81, which it leaves out") << QByteArray("a\x81" "b") << QByteArray("windows-1250")
                                                                 << false << QStringLiteral("a\u0081b");
        // Cut short, the trailing high surrogate may still pair with bytes to come, so it is held
        // back and only "a" appears.
        QTest::newRow("UTF-16LE cut after a high surrogate") << QByteArray("a\0\x00\xd8", 4) << QByteArray("utf-16le")
                                                             << true << QStringLiteral("a");
        // The same bytes as a complete body end on an unpaired surrogate, which becomes U+FFFD.
        QTest::newRow("UTF-16LE ending after a high surrogate") << QByteArray("a\0\x00\xd8", 4) << QByteArray("utf-16le")
                                                                << false << QStringLiteral("a\ufffd");
        // An ESC $ with no final byte is one error, and the '$' is then read again as ASCII.
        QTest::newRow("iso-2022-jp: an escape left open") << QByteArray("a\x1b$") << QByteArray("iso-2022-jp") << false
                                                          << QStringLiteral("a\ufffd$");
    }
    void bytesDecodeAsBrowsersDecodeThem()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, label);
        QFETCH(bool, cutShort);
        QFETCH(QString, text);
        // The label is first resolved by encodingOf, then decode runs with the row's cutShort
        // flag.
        QCOMPARE(NotesEncoding::decode(bytes, NotesEncoding::encodingOf(label), cutShort), text);
    }
};

// QTEST_MAIN supplies main() with an application object; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(NotesEncodingTest)
#include "tst_notesencoding.moc"
