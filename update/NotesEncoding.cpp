#include "update/NotesEncoding.h"

#include <QList>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <optional>
#include <utility>
#include <vector>

namespace {
// The WHATWG Encoding Standard's labels of the encodings browsers read, with the name iconv gives each.
// GBK is read by the gb18030 decoder there, Shift_JIS as Microsoft's code page 932 (whose 0x5C is the
// backslash, where the C library's SHIFT_JIS has the yen sign), EUC-KR as windows-949.
struct Label {
    const char* label;
    const char* encoding;
};
constexpr Label kLabels[] = {
    {"unicode-1-1-utf-8", "UTF-8"}, {"unicode11utf8", "UTF-8"}, {"unicode20utf8", "UTF-8"}, {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"}, {"x-unicode20utf8", "UTF-8"},
    {"866", "CP866"}, {"cp866", "CP866"}, {"csibm866", "CP866"}, {"ibm866", "CP866"},
    {"csisolatin2", "ISO-8859-2"}, {"iso-8859-2", "ISO-8859-2"}, {"iso-ir-101", "ISO-8859-2"},
    {"iso8859-2", "ISO-8859-2"}, {"iso88592", "ISO-8859-2"}, {"iso_8859-2", "ISO-8859-2"},
    {"iso_8859-2:1987", "ISO-8859-2"}, {"l2", "ISO-8859-2"}, {"latin2", "ISO-8859-2"},
    {"csisolatin3", "ISO-8859-3"}, {"iso-8859-3", "ISO-8859-3"}, {"iso-ir-109", "ISO-8859-3"},
    {"iso8859-3", "ISO-8859-3"}, {"iso88593", "ISO-8859-3"}, {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"}, {"l3", "ISO-8859-3"}, {"latin3", "ISO-8859-3"},
    {"csisolatin4", "ISO-8859-4"}, {"iso-8859-4", "ISO-8859-4"}, {"iso-ir-110", "ISO-8859-4"},
    {"iso8859-4", "ISO-8859-4"}, {"iso88594", "ISO-8859-4"}, {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"}, {"l4", "ISO-8859-4"}, {"latin4", "ISO-8859-4"},
    {"csisolatincyrillic", "ISO-8859-5"}, {"cyrillic", "ISO-8859-5"}, {"iso-8859-5", "ISO-8859-5"},
    {"iso-ir-144", "ISO-8859-5"}, {"iso8859-5", "ISO-8859-5"}, {"iso88595", "ISO-8859-5"},
    {"iso_8859-5", "ISO-8859-5"}, {"iso_8859-5:1988", "ISO-8859-5"},
    {"arabic", "ISO-8859-6"}, {"asmo-708", "ISO-8859-6"}, {"csiso88596e", "ISO-8859-6"},
    {"csiso88596i", "ISO-8859-6"}, {"csisolatinarabic", "ISO-8859-6"}, {"ecma-114", "ISO-8859-6"},
    {"iso-8859-6", "ISO-8859-6"}, {"iso-8859-6-e", "ISO-8859-6"}, {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-ir-127", "ISO-8859-6"}, {"iso8859-6", "ISO-8859-6"}, {"iso88596", "ISO-8859-6"},
    {"iso_8859-6", "ISO-8859-6"}, {"iso_8859-6:1987", "ISO-8859-6"},
    {"csisolatingreek", "ISO-8859-7"}, {"ecma-118", "ISO-8859-7"}, {"elot_928", "ISO-8859-7"},
    {"greek", "ISO-8859-7"}, {"greek8", "ISO-8859-7"}, {"iso-8859-7", "ISO-8859-7"}, {"iso-ir-126", "ISO-8859-7"},
    {"iso8859-7", "ISO-8859-7"}, {"iso88597", "ISO-8859-7"}, {"iso_8859-7", "ISO-8859-7"},
    {"iso_8859-7:1987", "ISO-8859-7"}, {"sun_eu_greek", "ISO-8859-7"},
    {"csiso88598e", "ISO-8859-8"}, {"csisolatinhebrew", "ISO-8859-8"}, {"hebrew", "ISO-8859-8"},
    {"iso-8859-8", "ISO-8859-8"}, {"iso-8859-8-e", "ISO-8859-8"}, {"iso-ir-138", "ISO-8859-8"},
    {"iso8859-8", "ISO-8859-8"}, {"iso88598", "ISO-8859-8"}, {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"}, {"visual", "ISO-8859-8"}, {"csiso88598i", "ISO-8859-8"},
    {"iso-8859-8-i", "ISO-8859-8"}, {"logical", "ISO-8859-8"},
    {"csisolatin6", "ISO-8859-10"}, {"iso-8859-10", "ISO-8859-10"}, {"iso-ir-157", "ISO-8859-10"},
    {"iso8859-10", "ISO-8859-10"}, {"iso885910", "ISO-8859-10"}, {"l6", "ISO-8859-10"}, {"latin6", "ISO-8859-10"},
    {"iso-8859-13", "ISO-8859-13"}, {"iso8859-13", "ISO-8859-13"}, {"iso885913", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"}, {"iso8859-14", "ISO-8859-14"}, {"iso885914", "ISO-8859-14"},
    {"csisolatin9", "ISO-8859-15"}, {"iso-8859-15", "ISO-8859-15"}, {"iso8859-15", "ISO-8859-15"},
    {"iso885915", "ISO-8859-15"}, {"iso_8859-15", "ISO-8859-15"}, {"l9", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"cskoi8r", "KOI8-R"}, {"koi", "KOI8-R"}, {"koi8", "KOI8-R"}, {"koi8-r", "KOI8-R"}, {"koi8_r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"}, {"koi8-u", "KOI8-U"},
    {"csmacintosh", "MACINTOSH"}, {"mac", "MACINTOSH"}, {"macintosh", "MACINTOSH"}, {"x-mac-roman", "MACINTOSH"},
    {"dos-874", "CP874"}, {"iso-8859-11", "CP874"}, {"iso8859-11", "CP874"}, {"iso885911", "CP874"},
    {"tis-620", "CP874"}, {"windows-874", "CP874"},
    {"cp1250", "CP1250"}, {"windows-1250", "CP1250"}, {"x-cp1250", "CP1250"},
    {"cp1251", "CP1251"}, {"windows-1251", "CP1251"}, {"x-cp1251", "CP1251"},
    {"ansi_x3.4-1968", "CP1252"}, {"ascii", "CP1252"}, {"cp1252", "CP1252"}, {"cp819", "CP1252"},
    {"csisolatin1", "CP1252"}, {"ibm819", "CP1252"}, {"iso-8859-1", "CP1252"}, {"iso-ir-100", "CP1252"},
    {"iso8859-1", "CP1252"}, {"iso88591", "CP1252"}, {"iso_8859-1", "CP1252"}, {"iso_8859-1:1987", "CP1252"},
    {"l1", "CP1252"}, {"latin1", "CP1252"}, {"us-ascii", "CP1252"}, {"windows-1252", "CP1252"},
    {"x-cp1252", "CP1252"},
    {"cp1253", "CP1253"}, {"windows-1253", "CP1253"}, {"x-cp1253", "CP1253"},
    {"cp1254", "CP1254"}, {"csisolatin5", "CP1254"}, {"iso-8859-9", "CP1254"}, {"iso-ir-148", "CP1254"},
    {"iso8859-9", "CP1254"}, {"iso88599", "CP1254"}, {"iso_8859-9", "CP1254"}, {"iso_8859-9:1989", "CP1254"},
    {"l5", "CP1254"}, {"latin5", "CP1254"}, {"windows-1254", "CP1254"}, {"x-cp1254", "CP1254"},
    {"cp1255", "CP1255"}, {"windows-1255", "CP1255"}, {"x-cp1255", "CP1255"},
    {"cp1256", "CP1256"}, {"windows-1256", "CP1256"}, {"x-cp1256", "CP1256"},
    {"cp1257", "CP1257"}, {"windows-1257", "CP1257"}, {"x-cp1257", "CP1257"},
    {"cp1258", "CP1258"}, {"windows-1258", "CP1258"}, {"x-cp1258", "CP1258"},
    {"x-mac-cyrillic", "MAC-CYRILLIC"}, {"x-mac-ukrainian", "MAC-CYRILLIC"},
    {"chinese", "GB18030"}, {"csgb2312", "GB18030"}, {"csiso58gb231280", "GB18030"}, {"gb2312", "GB18030"},
    {"gb_2312", "GB18030"}, {"gb_2312-80", "GB18030"}, {"gbk", "GB18030"}, {"iso-ir-58", "GB18030"},
    {"x-gbk", "GB18030"}, {"gb18030", "GB18030"},
    {"big5", "BIG5-HKSCS"}, {"big5-hkscs", "BIG5-HKSCS"}, {"cn-big5", "BIG5-HKSCS"}, {"csbig5", "BIG5-HKSCS"},
    {"x-x-big5", "BIG5-HKSCS"},
    {"cseucpkdfmtjapanese", "EUC-JP"}, {"euc-jp", "EUC-JP"}, {"x-euc-jp", "EUC-JP"},
    {"csiso2022jp", "ISO-2022-JP"}, {"iso-2022-jp", "ISO-2022-JP"},
    {"csshiftjis", "CP932"}, {"ms932", "CP932"}, {"ms_kanji", "CP932"}, {"shift-jis", "CP932"},
    {"shift_jis", "CP932"}, {"sjis", "CP932"}, {"windows-31j", "CP932"}, {"x-sjis", "CP932"},
    {"cseuckr", "CP949"}, {"csksc56011987", "CP949"}, {"euc-kr", "CP949"}, {"iso-ir-149", "CP949"},
    {"korean", "CP949"}, {"ks_c_5601-1987", "CP949"}, {"ks_c_5601-1989", "CP949"}, {"ksc5601", "CP949"},
    {"ksc_5601", "CP949"}, {"windows-949", "CP949"},
    // Encodings that could hide markup from a filter: read as one replacement character.
    {"csiso2022kr", "replacement"}, {"hz-gb-2312", "replacement"}, {"iso-2022-cn", "replacement"},
    {"iso-2022-cn-ext", "replacement"}, {"iso-2022-kr", "replacement"}, {"replacement", "replacement"},
    {"unicodefffe", "UTF-16BE"}, {"utf-16be", "UTF-16BE"},
    {"csunicode", "UTF-16LE"}, {"iso-10646-ucs-2", "UTF-16LE"}, {"ucs-2", "UTF-16LE"}, {"unicode", "UTF-16LE"},
    {"unicodefeff", "UTF-16LE"}, {"utf-16", "UTF-16LE"}, {"utf-16le", "UTF-16LE"},
    {"x-user-defined", "x-user-defined"},
};

// ASCII whitespace as browsers have it: no vertical tab.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

bool startsWithNoCase(QByteArrayView text, qsizetype at, QByteArrayView prefix)
{
    return text.size() - at >= prefix.size() && text.sliced(at, prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

// The charset a Content-Type's parameters or a <meta>'s content name ("text/html; charset=latin1").
QByteArray charsetParameter(QByteArrayView value)
{
    qsizetype at = 0;
    for (;;) {
        qsizetype start = -1;
        for (qsizetype i = at; i + 7 <= value.size(); ++i) {
            if (startsWithNoCase(value, i, "charset")) {
                start = i;
                break;
            }
        }
        if (start < 0)
            return {};
        at = start + 7;
        while (at < value.size() && isSpace(value[at]))
            ++at;
        if (at >= value.size() || value[at] != '=')
            continue;
        ++at;
        while (at < value.size() && isSpace(value[at]))
            ++at;
        if (at >= value.size())
            return {};
        if (value[at] == '"' || value[at] == '\'') {
            const char quote = value[at];
            const qsizetype end = value.indexOf(quote, at + 1);
            return end < 0 ? QByteArray() : value.sliced(at + 1, end - at - 1).toByteArray();
        }
        qsizetype end = at;
        while (end < value.size() && !isSpace(value[end]) && value[end] != ';')
            ++end;
        return value.sliced(at, end - at).toByteArray();
    }
}

struct Attribute {
    QByteArray name;
    QByteArray value;
};

// What the prescan finds where a tag's attributes are: one, the tag's end, or the end of the bytes it
// looks at (which ends the prescan with nothing found).
enum class Found { Attribute, TagEnd, OutOfBytes };

// One attribute of a tag, lower-cased: blanks are allowed round its '='.
Found nextAttribute(QByteArrayView head, qsizetype& at, Attribute& attribute)
{
    attribute = {};
    while (at < head.size() && (isSpace(head[at]) || head[at] == '/'))
        ++at;
    if (at >= head.size())
        return Found::OutOfBytes;
    if (head[at] == '>')
        return Found::TagEnd;
    for (;; ++at) {
        if (at >= head.size())
            return Found::OutOfBytes;
        const char c = head[at];
        if (c == '=' && !attribute.name.isEmpty())
            break;
        if (isSpace(c)) {
            while (at < head.size() && isSpace(head[at]))
                ++at;
            if (at >= head.size())
                return Found::OutOfBytes;
            if (head[at] != '=')
                return Found::Attribute; // one without a value
            break;
        }
        if (c == '/' || c == '>')
            return Found::Attribute;
        attribute.name += lower(c);
    }
    ++at; // past '='
    while (at < head.size() && isSpace(head[at]))
        ++at;
    if (at >= head.size())
        return Found::OutOfBytes;
    const char first = head[at];
    if (first == '"' || first == '\'') {
        for (++at; at < head.size(); ++at) {
            if (head[at] == first) {
                ++at;
                return Found::Attribute;
            }
            attribute.value += lower(head[at]);
        }
        return Found::OutOfBytes;
    }
    for (; at < head.size(); ++at) {
        if (isSpace(head[at]) || head[at] == '>')
            return Found::Attribute;
        attribute.value += lower(head[at]);
    }
    return Found::OutOfBytes;
}

// The encoding a <meta> in the first bytes names, found as a browser's prescan finds it: a tag or
// comment these bytes do not finish ends it with nothing.
QByteArray metaEncoding(QByteArrayView head)
{
    qsizetype at = 0;
    while (at < head.size()) {
        const QByteArrayView rest = head.sliced(at);
        if (rest.startsWith("<!--")) {
            const qsizetype end = head.indexOf("-->", at + 2);
            if (end < 0)
                return {};
            at = end + 3;
            continue;
        }
        if (startsWithNoCase(head, at, "<meta") && at + 5 < head.size()
            && (isSpace(head[at + 5]) || head[at + 5] == '/')) {
            at += 6;
            bool gotPragma = false;
            int needPragma = -1; // unknown, no, yes
            bool charsetSaid = false;
            QByteArray encoding; // empty where the label names none
            QList<QByteArray> seen;
            Attribute attribute;
            Found found;
            while ((found = nextAttribute(head, at, attribute)) == Found::Attribute) {
                if (seen.contains(attribute.name))
                    continue;
                seen.append(attribute.name);
                if (attribute.name == "http-equiv") {
                    gotPragma = gotPragma || attribute.value == "content-type";
                } else if (attribute.name == "content") {
                    const QByteArray named = NotesEncoding::encodingOf(charsetParameter(attribute.value));
                    if (!named.isEmpty() && !charsetSaid) {
                        encoding = named;
                        charsetSaid = true;
                        needPragma = 1;
                    }
                } else if (attribute.name == "charset") {
                    encoding = NotesEncoding::encodingOf(attribute.value);
                    charsetSaid = true;
                    needPragma = 0;
                }
            }
            if (found == Found::OutOfBytes)
                return {};
            ++at;
            if (needPragma < 0 || (needPragma == 1 && !gotPragma) || encoding.isEmpty())
                continue;
            // A page that says it is UTF-16 in bytes that can be read before knowing: it is not.
            if (encoding.startsWith("UTF-16"))
                return "UTF-8";
            if (encoding == "x-user-defined")
                return "CP1252";
            return encoding;
        }
        const bool endTag = rest.startsWith("</");
        const qsizetype nameAt = at + (endTag ? 2 : 1);
        if (head[at] == '<' && nameAt < head.size() && isLetter(head[nameAt])) {
            at = nameAt;
            while (at < head.size() && !isSpace(head[at]) && head[at] != '>')
                ++at;
            Attribute attribute;
            Found found;
            while ((found = nextAttribute(head, at, attribute)) == Found::Attribute) {
            }
            if (found == Found::OutOfBytes)
                return {};
            ++at;
            continue;
        }
        if (rest.startsWith("<!") || rest.startsWith("</") || rest.startsWith("<?")) {
            const qsizetype end = head.indexOf('>', at + 1);
            if (end < 0)
                return {};
            at = end + 1;
            continue;
        }
        ++at;
    }
    return {};
}

// The decoders follow the Standard's algorithms byte by byte: which bytes start a character, how many
// an invalid sequence takes (one U+FFFD each; an ASCII byte after a lead is read again), and what an
// unfinished end reads as (nothing when the body was cut short there, U+FFFD otherwise). Their tables
// are the C library's, asked one character at a time, with the few entries where it differs mended.
constexpr char32_t kReplacement = 0xfffd;

void append(QString& text, char32_t code)
{
    if (code < 0x10000) {
        text += QChar(char16_t(code));
    } else {
        text += QChar(QChar::highSurrogate(code));
        text += QChar(QChar::lowSurrogate(code));
    }
}

bool isAscii(uchar byte)
{
    return byte < 0x80;
}

bool within(uchar byte, uchar low, uchar high)
{
    return byte >= low && byte <= high;
}

QString utf8(QByteArrayView bytes, bool cutShort)
{
    // Qt's own decoder reads valid bytes as fast as they come; the two differ only on invalid ones.
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    QString text;
    text.reserve(bytes.size());
    char32_t code = 0;
    int needed = 0;
    int seen = 0;
    uchar lowest = 0x80;
    uchar highest = 0xbf;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = uchar(bytes[i]);
        if (needed == 0) {
            if (isAscii(byte)) {
                text += QChar(char16_t(byte));
            } else if (within(byte, 0xc2, 0xdf)) {
                needed = 1;
                code = byte & 0x1f;
            } else if (within(byte, 0xe0, 0xef)) {
                lowest = byte == 0xe0 ? 0xa0 : 0x80;
                highest = byte == 0xed ? 0x9f : 0xbf;
                needed = 2;
                code = byte & 0xf;
            } else if (within(byte, 0xf0, 0xf4)) {
                lowest = byte == 0xf0 ? 0x90 : 0x80;
                highest = byte == 0xf4 ? 0x8f : 0xbf;
                needed = 3;
                code = byte & 0x7;
            } else {
                text += QChar(char16_t(kReplacement));
            }
            continue;
        }
        if (!within(byte, lowest, highest)) {
            // The maximal part read so far is one error; this byte starts afresh.
            needed = seen = 0;
            lowest = 0x80;
            highest = 0xbf;
            text += QChar(char16_t(kReplacement));
            --i;
            continue;
        }
        lowest = 0x80;
        highest = 0xbf;
        code = (code << 6) | (byte & 0x3f);
        if (++seen == needed) {
            append(text, code);
            needed = seen = 0;
        }
    }
    if (needed && !cutShort)
        text += QChar(char16_t(kReplacement));
    return text;
}

QString utf16(QByteArrayView bytes, bool bigEndian, bool cutShort)
{
    QString text;
    text.reserve(bytes.size() / 2 + 1);
    char16_t lead = 0; // a high surrogate waiting for its low one
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = uchar(bytes[i]);
        const auto second = uchar(bytes[i + 1]);
        const auto unit = char16_t(bigEndian ? first << 8 | second : second << 8 | first);
        const bool low = unit >= 0xdc00 && unit <= 0xdfff;
        if (lead) {
            const char16_t high = std::exchange(lead, 0);
            if (low) {
                text += QChar(high);
                text += QChar(unit);
                continue;
            }
            // The high one alone is one error; this unit is read on its own.
            text += QChar(char16_t(kReplacement));
        }
        if (unit >= 0xd800 && unit <= 0xdbff)
            lead = unit;
        else
            text += QChar(low ? char16_t(kReplacement) : unit);
    }
    if ((lead || bytes.size() % 2) && !cutShort)
        text += QChar(char16_t(kReplacement));
    return text;
}

// The bytes 0x80 to 0xFF as the private code points U+F780 to U+F7FF.
QString userDefined(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes)
        text += QChar(char16_t(isAscii(uchar(c)) ? uchar(c) : 0xf700 + uchar(c)));
    return text;
}

// One character's bytes through iconv, each answer kept by its index: zero where the bytes are not one
// character of the encoding.
class Characters {
public:
    Characters(const char* encoding, qsizetype count)
        : m_converter(iconv_open("UTF-32LE", encoding))
        , m_known(size_t(count), kUnasked)
    {
    }
    ~Characters()
    {
        if (m_converter != iconv_t(-1))
            iconv_close(m_converter);
    }
    Characters(const Characters&) = delete;
    Characters& operator=(const Characters&) = delete;

    char32_t at(qsizetype index, std::initializer_list<uchar> bytes)
    {
        char32_t& known = m_known[size_t(index)];
        if (known == kUnasked)
            known = ask(bytes);
        return known;
    }

private:
    static constexpr char32_t kUnasked = 0xffffffff;

    char32_t ask(std::initializer_list<uchar> bytes)
    {
        if (m_converter == iconv_t(-1))
            return 0;
        char in[4] = {};
        std::copy(bytes.begin(), bytes.end(), in);
        char out[16];
        char* from = in;
        char* to = out;
        size_t fromLeft = bytes.size();
        size_t toLeft = sizeof out;
        iconv(m_converter, nullptr, nullptr, nullptr, nullptr);
        const bool whole = iconv(m_converter, &from, &fromLeft, &to, &toLeft) != size_t(-1) && fromLeft == 0
            && iconv(m_converter, nullptr, nullptr, &to, &toLeft) != size_t(-1);
        // One character exactly: a decoder that composes what follows is not asked twice.
        if (!whole || to - out != 4)
            return 0;
        return char32_t(uchar(out[0])) | char32_t(uchar(out[1])) << 8 | char32_t(uchar(out[2])) << 16
            | char32_t(uchar(out[3])) << 24;
    }

    iconv_t m_converter;
    std::vector<char32_t> m_known;
};

// Where the C library's tables differ from the ones browsers read.
struct Mended {
    const char* encoding;
    uchar byte;
    char32_t code;
};
constexpr Mended kMendedBytes[] = {
    {"KOI8-U", 0xae, 0x045e}, {"KOI8-U", 0xbe, 0x040e}, {"MACINTOSH", 0xc6, 0x2206},
    {"MACINTOSH", 0xf0, 0xf8ff}, {"MAC-CYRILLIC", 0xff, 0x20ac}, {"CP1255", 0xca, 0x05ba},
};

// An encoding of one byte a character: the table of its upper half, asked a byte at a time so that no
// character is composed with the next. Windows' code pages read a byte they leave out of 0x80-0x9F as
// the C1 control of its value.
QString singleByte(QByteArrayView bytes, const QByteArray& encoding)
{
    Characters characters(encoding.constData(), 128);
    std::array<char16_t, 128> upper{};
    const bool windows = encoding.startsWith("CP") && encoding != "CP866";
    for (int byte = 0x80; byte <= 0xff; ++byte) {
        const char32_t code = characters.at(byte - 0x80, {uchar(byte)});
        upper[size_t(byte - 0x80)] = code > 0 && code < 0x10000 ? char16_t(code)
            : windows && byte < 0xa0                          ? char16_t(byte)
                                                              : char16_t(kReplacement);
    }
    for (const Mended& mended : kMendedBytes)
        if (encoding == mended.encoding)
            upper[size_t(mended.byte - 0x80)] = char16_t(mended.code);
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes)
        text += QChar(isAscii(uchar(c)) ? char16_t(c) : upper[size_t(uchar(c) - 0x80)]);
    return text;
}

// A decoder of two bytes a character (four in gb18030), fed one byte at a time; an error is one U+FFFD,
// and the bytes it gives back are read again.
constexpr char32_t kNoCharacter = 0x110000;
struct Step {
    char32_t code = kNoCharacter; // a character read, or none yet
    char32_t second = kNoCharacter; // a second one after it (Big5's letters with their mark)
    bool error = false;
    int readAgain = 0; // how many of the last bytes to read again
};

template <typename Decoder>
QString multiByte(QByteArrayView bytes, bool cutShort, Decoder&& decoder)
{
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const Step step = decoder.next(uchar(bytes[i]));
        if (step.error)
            text += QChar(char16_t(kReplacement));
        if (step.code != kNoCharacter)
            append(text, step.code);
        if (step.second != kNoCharacter)
            append(text, step.second);
        i -= step.readAgain;
    }
    if (!cutShort)
        decoder.finish(text);
    return text;
}

Step character(char32_t code)
{
    return {code, kNoCharacter, false, 0};
}

Step error(int readAgain = 0)
{
    return {kNoCharacter, kNoCharacter, true, readAgain};
}

// What the decoders of a lead byte and a trail byte share: a byte on its own, and an end after a lead.
struct LeadAndTrail {
    uchar lead = 0;

    // An ASCII character, or the lead of a pair where isLead holds; any other byte is an error.
    Step lone(uchar byte, bool isLead)
    {
        if (isAscii(byte))
            return character(byte);
        if (!isLead)
            return error();
        lead = byte;
        return {};
    }
    void finish(QString& text) const
    {
        if (lead)
            text += QChar(char16_t(kReplacement));
    }
};

// Shift_JIS as Microsoft's code page 932, which is the index browsers read it by (0x5C is the backslash).
struct ShiftJis : LeadAndTrail {
    Characters characters{"CP932", 188 * 60};

    // The character a pointer into the index of JIS X 0208 names, asked of the code page by its bytes.
    char32_t jis0208(int pointer)
    {
        const int row = pointer / 188;
        const int cell = pointer % 188;
        return characters.at(pointer,
                             {uchar(row + (row < 0x1f ? 0x81 : 0xc1)), uchar(cell + (cell < 0x3f ? 0x40 : 0x41))});
    }
    Step next(uchar byte)
    {
        if (lead) {
            const uchar first = std::exchange(lead, 0);
            if (!within(byte, 0x40, 0x7e) && !within(byte, 0x80, 0xfc))
                return error(isAscii(byte));
            const int pointer = (first - (first < 0xa0 ? 0x81 : 0xc1)) * 188 + byte - (byte < 0x7f ? 0x40 : 0x41);
            // The user-defined area, as private code points.
            if (pointer >= 8836 && pointer <= 10715)
                return character(0xe000 - 8836 + pointer);
            const char32_t code = jis0208(pointer);
            return code ? character(code) : error(isAscii(byte));
        }
        if (byte == 0x80)
            return character(byte);
        if (within(byte, 0xa1, 0xdf))
            return character(0xff61 - 0xa1 + byte);
        return lone(byte, within(byte, 0x81, 0x9f) || within(byte, 0xe0, 0xfc));
    }
};

// EUC-JP: JIS X 0208 by the same index as Shift_JIS, JIS X 0212 after 0x8F, half-width katakana after 0x8E.
struct EucJp : LeadAndTrail {
    ShiftJis shiftJis;
    Characters jis0212{"EUC-JP", 94 * 94};
    bool supplementary = false;

    Step next(uchar byte)
    {
        if (lead == 0x8e && within(byte, 0xa1, 0xdf)) {
            lead = 0;
            return character(0xff61 - 0xa1 + byte);
        }
        if (lead == 0x8f && within(byte, 0xa1, 0xfe)) {
            supplementary = true;
            lead = byte;
            return {};
        }
        if (lead) {
            const uchar first = std::exchange(lead, 0);
            const bool fromJis0212 = std::exchange(supplementary, false);
            char32_t code = 0;
            if (within(first, 0xa1, 0xfe) && within(byte, 0xa1, 0xfe)) {
                const int pointer = (first - 0xa1) * 94 + byte - 0xa1;
                code = fromJis0212 ? jis0212.at(pointer, {0x8f, first, byte}) : shiftJis.jis0208(pointer);
            }
            return code ? character(code) : error(isAscii(byte));
        }
        return lone(byte, byte == 0x8e || byte == 0x8f || within(byte, 0xa1, 0xfe));
    }
};

// EUC-KR as Microsoft's code page 949, which is the index browsers read it by.
struct EucKr : LeadAndTrail {
    Characters characters{"CP949", 126 * 190};

    Step next(uchar byte)
    {
        if (lead) {
            const uchar first = std::exchange(lead, 0);
            const char32_t code = within(byte, 0x41, 0xfe)
                ? characters.at((first - 0x81) * 190 + byte - 0x41, {first, byte})
                : 0;
            return code ? character(code) : error(isAscii(byte));
        }
        return lone(byte, within(byte, 0x81, 0xfe));
    }
};

// Where the C library's Big5 with the Hong Kong additions differs from the index browsers read: pointers
// and their characters.
struct Pointed {
    int pointer;
    char32_t code;
};
constexpr Pointed kBig5Mended[] = {
    {2082, 0x7bb8}, {2088, 0x7c06}, {2103, 0x7cce}, {2114, 0x7dd2}, {2123, 0x7e1d}, {2148, 0x8005}, {2151,
    0x8028}, {2221, 0x83c1}, {2239, 0x84a8}, {2244, 0x840f}, {2303, 0x89a6}, {2304, 0x89a9}, {2354, 0x8d77},
    {2400, 0x90fd}, {2413, 0x92b9}, {2477, 0x975c}, {2498, 0x97ff}, {2605, 0x9f16}, {2673, 0x8503}, {2746,
    0x5159}, {2747, 0x515b}, {2748, 0x515d}, {2749, 0x515e}, {2771, 0x936e}, {2780, 0x7479}, {2990, 0x6d67},
    {3087, 0x799b}, {3259, 0x9097}, {3301, 0x975d}, {3436, 0x701e}, {3451, 0x5b28}, {4136, 0x7201}, {4138,
    0x77d7}, {4141, 0x7e87}, {4182, 0x99d6}, {4206, 0x91d4}, {4220, 0x60de}, {4230, 0x6fb6}, {4241, 0x8f36},
    {4258, 0x4fbb}, {4273, 0x71df}, {4279, 0x9104}, {4282, 0x9df0}, {4294, 0x83cf}, {4329, 0x5c10}, {4330,
    0x79e3}, {4349, 0x5a67}, {4419, 0x8f0b}, {4422, 0x7b51}, {4494, 0x62d0}, {4624, 0x6062}, {4694, 0x75f9},
    {4708, 0x6c4a}, {4742, 0x9b2e}, {4748, 0x9f17}, {4815, 0x50ed}, {4828, 0x5f0c}, {4902, 0x880f}, {4922,
    0x62ce}, {4982, 0x7468}, {4992, 0x7162}, {4997, 0x7250}, {5029, 0x2027}, {5038, 0xfe51}, {5050, 0x2574},
    {5120, 0x00af}, {5121, 0xffe3}, {5123, 0x02cd}, {5153, 0xff5e}, {5168, 0x2295}, {5169, 0x2299}, {5180,
    0xff0f}, {5181, 0xff3c}, {5182, 0x2215}, {5183, 0xfe68}, {5185, 0xffe5}, {5187, 0xffe0}, {5188, 0xffe1},
    {5287, 0x5341}, {5289, 0x5345}, {5432, 0x2400}, {5433, 0x2401}, {5434, 0x2402}, {5435, 0x2403}, {5436,
    0x2404}, {5437, 0x2405}, {5438, 0x2406}, {5439, 0x2407}, {5440, 0x2408}, {5441, 0x2409}, {5442, 0x240a},
    {5443, 0x240b}, {5444, 0x240c}, {5445, 0x240d}, {5446, 0x240e}, {5447, 0x240f}, {5448, 0x2410}, {5449,
    0x2411}, {5450, 0x2412}, {5451, 0x2413}, {5452, 0x2414}, {5453, 0x2415}, {5454, 0x2416}, {5455, 0x2417},
    {5456, 0x2418}, {5457, 0x2419}, {5458, 0x241a}, {5459, 0x241b}, {5460, 0x241c}, {5461, 0x241d}, {5462,
    0x241e}, {5463, 0x241f}, {5464, 0x2421}, {5465, 0x20ac}, {10942, 0x5ef4}, {10946, 0x65e0}, {10948, 0x7676},
    {10950, 0x96b6}, {10957, 0x3003}, {10958, 0x4edd}, {19028, 0x5029}, {19035, 0x507d}, {19088, 0x5305},
    {19096, 0x5344}, {19112, 0x537f}, {19162, 0x5605}, {19240, 0x5a77}, {19299, 0x5e75}, {19305, 0x5ed0},
    {19326, 0x5f58}, {19355, 0x60a4}, {19398, 0x6490}, {19439, 0x6674}, {19454, 0x675e}, {19553, 0x6c9c},
    {19554, 0x6e1d}, {19557, 0x6e2f}, {19611, 0x716e}, {19643, 0x732a}, {19672, 0x745c}, {19697, 0x74e9},
    {19748, 0x7809},
};

// Big5 with the Hong Kong additions.
struct Big5 : LeadAndTrail {
    Characters characters{"BIG5-HKSCS", 126 * 157};

    Step next(uchar byte)
    {
        if (lead) {
            const uchar first = std::exchange(lead, 0);
            if (!within(byte, 0x40, 0x7e) && !within(byte, 0xa1, 0xfe))
                return error(isAscii(byte));
            const int pointer = (first - 0x81) * 157 + byte - (byte < 0x7f ? 0x40 : 0x62);
            // Four are a letter and its mark.
            switch (pointer) {
            case 1133: return {0x00ca, 0x0304, false, 0};
            case 1135: return {0x00ca, 0x030c, false, 0};
            case 1164: return {0x00ea, 0x0304, false, 0};
            case 1166: return {0x00ea, 0x030c, false, 0};
            default: break;
            }
            const auto* mended = std::lower_bound(std::begin(kBig5Mended), std::end(kBig5Mended), pointer,
                                                  [](const Pointed& entry, int at) { return entry.pointer < at; });
            const char32_t code = mended != std::end(kBig5Mended) && mended->pointer == pointer
                ? mended->code
                : characters.at(pointer, {first, byte});
            return code ? character(code) : error(isAscii(byte));
        }
        return lone(byte, within(byte, 0x81, 0xfe));
    }
};

// gb18030 (and GBK, which browsers read as it): two bytes, or four for what the two do not hold.
struct Gb18030 {
    Characters twoBytes{"GB18030", 126 * 190};
    Characters fourBytes{"GB18030", 39420}; // those of the Basic Multilingual Plane
    uchar first = 0;
    uchar second = 0;
    uchar third = 0;

    Step next(uchar byte)
    {
        if (third) {
            const uchar bytes[] = {std::exchange(first, 0), std::exchange(second, 0), std::exchange(third, 0)};
            if (!within(byte, 0x30, 0x39))
                return error(3); // the second, third and this read again
            const int pointer
                = (bytes[0] - 0x81) * 12600 + (bytes[1] - 0x30) * 1260 + (bytes[2] - 0x81) * 10 + byte - 0x30;
            if (pointer >= 189000 && pointer <= 1237575)
                return character(char32_t(0x10000 + pointer - 189000));
            if (pointer == 7457)
                return character(0xe7c7);
            // The eighteen the C library moved into the private area when their two bytes took them.
            if (pointer >= 19057 && pointer <= 19064)
                return character(char32_t(0x9fb4 + pointer - 19057));
            if (pointer >= 39076 && pointer <= 39085)
                return character(char32_t(0xfe10 + pointer - 39076));
            const char32_t code = pointer <= 39419 ? fourBytes.at(pointer, {bytes[0], bytes[1], bytes[2], byte}) : 0;
            return code ? character(code) : error();
        }
        if (second) {
            if (within(byte, 0x81, 0xfe)) {
                third = byte;
                return {};
            }
            first = second = 0;
            return error(2); // the second and this read again
        }
        if (first) {
            if (within(byte, 0x30, 0x39)) {
                second = byte;
                return {};
            }
            const uchar lead = std::exchange(first, 0);
            if (!within(byte, 0x40, 0x7e) && !within(byte, 0x80, 0xfe))
                return error(isAscii(byte));
            const int pointer = (lead - 0x81) * 190 + byte - (byte < 0x7f ? 0x40 : 0x41);
            const char32_t code = mended(pointer, twoBytes.at(pointer, {lead, byte}));
            return code ? character(code) : error(isAscii(byte));
        }
        if (isAscii(byte))
            return character(byte);
        if (byte == 0x80)
            return character(0x20ac);
        if (within(byte, 0x81, 0xfe)) {
            first = byte;
            return {};
        }
        return error();
    }
    void finish(QString& text) const
    {
        if (first)
            text += QChar(char16_t(kReplacement));
    }

    // Browsers read 0xA3 0xA0 as the ideographic space, and the six ideographs the C library moved out
    // of the private area where they were.
    static char32_t mended(int pointer, char32_t code)
    {
        switch (pointer) {
        case 6555: return 0x3000;
        case 23767: return 0xe816;
        case 23768: return 0xe817;
        case 23769: return 0xe818;
        case 23794: return 0xe831;
        case 23804: return 0xe83b;
        case 23830: return 0xe855;
        default: return code;
        }
    }
};

// ISO-2022-JP: escape sequences switch between ASCII, JIS-Roman, half-width katakana and JIS X 0208 (by the
// same index as Shift_JIS); two escapes with nothing between are an error.
struct Iso2022Jp {
    enum class State { Ascii, Roman, Katakana, LeadByte, TrailByte, EscapeStart, Escape };
    ShiftJis shiftJis;
    State state = State::Ascii;
    State output = State::Ascii;
    uchar lead = 0;
    bool justEscaped = false;

    Step next(uchar byte)
    {
        switch (state) {
        case State::Ascii:
        case State::Roman:
        case State::Katakana:
        case State::LeadByte:
            if (byte == 0x1b) {
                state = State::EscapeStart;
                return {};
            }
            justEscaped = false;
            if (state == State::Katakana)
                return within(byte, 0x21, 0x5f) ? character(0xff61 - 0x21 + byte) : error();
            if (state == State::LeadByte) {
                if (!within(byte, 0x21, 0x7e))
                    return error();
                lead = byte;
                state = State::TrailByte;
                return {};
            }
            if (!isAscii(byte) || byte == 0x0e || byte == 0x0f)
                return error();
            if (state == State::Roman && (byte == 0x5c || byte == 0x7e))
                return character(byte == 0x5c ? 0xa5 : 0x203e);
            return character(byte);
        case State::TrailByte:
            if (byte == 0x1b) {
                state = State::EscapeStart;
                return error();
            }
            state = State::LeadByte;
            if (within(byte, 0x21, 0x7e)) {
                const char32_t code = shiftJis.jis0208((lead - 0x21) * 94 + byte - 0x21);
                return code ? character(code) : error();
            }
            return error();
        case State::EscapeStart:
            if (byte == 0x24 || byte == 0x28) {
                lead = byte;
                state = State::Escape;
                return {};
            }
            justEscaped = false;
            state = output;
            return error(1);
        case State::Escape: {
            const uchar first = std::exchange(lead, 0);
            std::optional<State> next;
            if (first == 0x28 && byte == 0x42)
                next = State::Ascii;
            else if (first == 0x28 && byte == 0x4a)
                next = State::Roman;
            else if (first == 0x28 && byte == 0x49)
                next = State::Katakana;
            else if (first == 0x24 && (byte == 0x40 || byte == 0x42))
                next = State::LeadByte;
            if (!next) {
                justEscaped = false;
                state = output;
                return error(2); // the escape's second byte and this read again
            }
            state = output = *next;
            return std::exchange(justEscaped, true) ? error() : Step{};
        }
        }
        return error();
    }
    // An escape left open is an error, and its second byte is read again; so is a character left open.
    void finish(QString& text)
    {
        if (state == State::EscapeStart || state == State::Escape) {
            text += QChar(char16_t(kReplacement));
            const bool second = state == State::Escape;
            state = output;
            justEscaped = false;
            if (second) {
                const Step step = next(std::exchange(lead, 0));
                if (step.error)
                    text += QChar(char16_t(kReplacement));
                if (step.code != kNoCharacter)
                    append(text, step.code);
            }
        }
        if (state == State::TrailByte)
            text += QChar(char16_t(kReplacement));
    }
};

} // namespace

QByteArray NotesEncoding::encodingOf(QByteArrayView label)
{
    qsizetype start = 0;
    qsizetype end = label.size();
    while (start < end && isSpace(label[start]))
        ++start;
    while (end > start && isSpace(label[end - 1]))
        --end;
    const QByteArray trimmed = label.sliced(start, end - start).toByteArray().toLower();
    for (const Label& known : kLabels)
        if (trimmed == known.label)
            return known.encoding;
    return {};
}

QByteArray NotesEncoding::sniff(const QByteArray& body, const QByteArray& contentType)
{
    if (body.startsWith("\xef\xbb\xbf"))
        return "UTF-8";
    if (body.startsWith("\xfe\xff"))
        return "UTF-16BE";
    if (body.startsWith("\xff\xfe"))
        return "UTF-16LE";
    const QByteArray header = encodingOf(charsetParameter(contentType));
    if (!header.isEmpty())
        return header;
    const QByteArray meta = metaEncoding(QByteArrayView(body).first(qMin<qsizetype>(body.size(), 1024)));
    return meta.isEmpty() ? QByteArray("UTF-8") : meta;
}

QString NotesEncoding::decode(const QByteArray& body, const QByteArray& encoding, bool cutShort)
{
    QByteArrayView bytes(body);
    if (encoding == "UTF-8" && bytes.startsWith("\xef\xbb\xbf"))
        bytes = bytes.sliced(3);
    else if ((encoding == "UTF-16BE" && bytes.startsWith("\xfe\xff"))
             || (encoding == "UTF-16LE" && bytes.startsWith("\xff\xfe")))
        bytes = bytes.sliced(2);
    if (encoding == "replacement")
        return bytes.isEmpty() ? QString() : QString(QChar::ReplacementCharacter);
    if (encoding == "UTF-8" || encoding.isEmpty())
        return utf8(bytes, cutShort);
    if (encoding == "UTF-16LE" || encoding == "UTF-16BE")
        return utf16(bytes, encoding == "UTF-16BE", cutShort);
    if (encoding == "x-user-defined")
        return userDefined(bytes);
    if (encoding == "CP932")
        return multiByte(bytes, cutShort, ShiftJis{});
    if (encoding == "EUC-JP")
        return multiByte(bytes, cutShort, EucJp{});
    if (encoding == "CP949")
        return multiByte(bytes, cutShort, EucKr{});
    if (encoding == "BIG5-HKSCS")
        return multiByte(bytes, cutShort, Big5{});
    if (encoding == "GB18030")
        return multiByte(bytes, cutShort, Gb18030{});
    if (encoding == "ISO-2022-JP")
        return multiByte(bytes, cutShort, Iso2022Jp{});
    return singleByte(bytes, encoding);
}
