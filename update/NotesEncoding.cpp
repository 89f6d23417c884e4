#include "update/NotesEncoding.h"

#include <QList>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {
// The WHATWG Encoding Standard's labels of the encodings browsers read, with the name iconv gives each.
// GBK is read by the gb18030 decoder there, Shift_JIS by Microsoft's variant of it, EUC-KR as windows-949.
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

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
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

// One attribute of a tag in the prescan, lower-cased; false at the tag's end.
bool nextAttribute(QByteArrayView head, qsizetype& at, Attribute& attribute)
{
    attribute = {};
    while (at < head.size() && (isSpace(head[at]) || head[at] == '/'))
        ++at;
    if (at >= head.size() || head[at] == '>')
        return false;
    while (at < head.size()) {
        const char c = head[at];
        if (c == '=' && !attribute.name.isEmpty())
            break;
        if (isSpace(c) || c == '/' || c == '>')
            return true;
        attribute.name += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        ++at;
    }
    if (at >= head.size())
        return false;
    ++at; // past '='
    while (at < head.size() && isSpace(head[at]))
        ++at;
    if (at >= head.size())
        return false;
    if (head[at] == '"' || head[at] == '\'') {
        const char quote = head[at++];
        const qsizetype end = head.indexOf(quote, at);
        if (end < 0)
            return false;
        attribute.value = head.sliced(at, end - at).toByteArray().toLower();
        at = end + 1;
        return true;
    }
    while (at < head.size() && !isSpace(head[at]) && head[at] != '>')
        attribute.value += char(head[at] >= 'A' && head[at] <= 'Z' ? head[at] + 32 : head[at]), ++at;
    return true;
}

// The encoding a <meta> in the first bytes names, found as a browser's prescan finds it.
QByteArray metaEncoding(QByteArrayView head)
{
    qsizetype at = 0;
    while (at < head.size()) {
        if (head.sliced(at).startsWith("<!--")) {
            const qsizetype end = head.indexOf("-->", at + 2);
            if (end < 0)
                return {};
            at = end + 3;
            continue;
        }
        if (startsWithNoCase(head, at, "<meta") && at + 5 < head.size()
            && (isSpace(head[at + 5]) || head[at + 5] == '/')) {
            at += 5;
            bool gotPragma = false;
            int needPragma = -1; // unknown, no, yes
            QByteArray charset;
            QList<QByteArray> seen;
            Attribute attribute;
            while (nextAttribute(head, at, attribute)) {
                if (seen.contains(attribute.name))
                    continue;
                seen.append(attribute.name);
                if (attribute.name == "http-equiv" && attribute.value == "content-type") {
                    gotPragma = true;
                } else if (attribute.name == "content" && charset.isNull()) {
                    const QByteArray found = charsetParameter(attribute.value);
                    if (!found.isEmpty()) {
                        charset = found;
                        needPragma = 1;
                    }
                } else if (attribute.name == "charset") {
                    charset = attribute.value;
                    needPragma = 0;
                }
            }
            if (needPragma < 0 || (needPragma == 1 && !gotPragma))
                continue;
            QByteArray encoding = NotesEncoding::encodingOf(charset);
            if (encoding.isEmpty())
                continue;
            // A page that says it is UTF-16 in bytes that can be read before knowing: it is not.
            if (encoding.startsWith("UTF-16"))
                return "UTF-8";
            if (encoding == "x-user-defined")
                return "CP1252";
            return encoding;
        }
        const bool endTag = head.sliced(at).startsWith("</");
        const qsizetype nameAt = at + (endTag ? 2 : 1);
        if (head[at] == '<' && nameAt < head.size()
            && ((head[nameAt] >= 'a' && head[nameAt] <= 'z') || (head[nameAt] >= 'A' && head[nameAt] <= 'Z'))) {
            at = nameAt;
            while (at < head.size() && !isSpace(head[at]) && head[at] != '>')
                ++at;
            Attribute attribute;
            while (nextAttribute(head, at, attribute)) {
            }
            ++at;
            continue;
        }
        if (head.sliced(at).startsWith("<!") || head.sliced(at).startsWith("</") || head.sliced(at).startsWith("<?")) {
            const qsizetype end = head.indexOf('>', at);
            if (end < 0)
                return {};
            at = end + 1;
            continue;
        }
        ++at;
    }
    return {};
}

// Whether the last bytes start a UTF-8 character that they do not finish.
bool endsInsideACharacter(QByteArrayView bytes)
{
    for (qsizetype back = 1; back <= qMin<qsizetype>(3, bytes.size()); ++back) {
        const auto byte = uchar(bytes[bytes.size() - back]);
        if ((byte & 0xc0) == 0x80)
            continue;
        const int length = byte >= 0xf0 && byte <= 0xf4 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc2 ? 2 : 1;
        return byte < 0xf5 && length > back;
    }
    return false;
}

QString viaIconv(QByteArrayView body, const QByteArray& encoding, bool cutShort)
{
    iconv_t converter = iconv_open("UTF-8", encoding.constData());
    if (converter == iconv_t(-1))
        return QString::fromUtf8(body);
    QByteArray out;
    // No encoding browsers read takes more than 4 UTF-8 bytes for a byte.
    out.resize(body.size() * 4 + 16);
    qsizetype used = 0;
    const auto put = [&](QByteArrayView bytes) {
        if (out.size() - used < bytes.size() + 16)
            out.resize(out.size() * 2 + bytes.size());
        std::memcpy(out.data() + used, bytes.data(), size_t(bytes.size()));
        used += bytes.size();
    };
    const auto convert = [&](char** in, size_t* inLeft) {
        char* to = out.data() + used;
        size_t toLeft = size_t(out.size() - used);
        const size_t converted = iconv(converter, in, inLeft, &to, &toLeft);
        used = to - out.data();
        return converted;
    };
    auto* in = const_cast<char*>(body.data());
    size_t inLeft = size_t(body.size());
    while (inLeft > 0) {
        if (convert(&in, &inLeft) != size_t(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else if (errno == EILSEQ) {
            // The five bytes iconv leaves out of windows-1252 read as the C1 controls of their values.
            if (encoding == "CP1252")
                put(QByteArray{"\xc2"} + *in);
            else
                put("\xef\xbf\xbd");
            ++in;
            --inLeft;
        } else {
            // The input ends inside a character.
            if (!cutShort)
                put("\xef\xbf\xbd");
            break;
        }
    }
    put(""); // room for the end of a shift state
    convert(nullptr, nullptr);
    iconv_close(converter);
    out.truncate(used);
    return QString::fromUtf8(out);
}
} // namespace

QByteArray NotesEncoding::encodingOf(QByteArrayView label)
{
    const QByteArray trimmed = label.trimmed().toByteArray().toLower();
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
        return header == "x-user-defined" ? QByteArray("CP1252") : header;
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
    if (encoding == "UTF-8" || encoding.isEmpty()) {
        // A stateful decoder keeps an unfinished last character back instead of replacing it.
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder.decode(bytes);
        if (!cutShort && endsInsideACharacter(bytes))
            text += QChar::ReplacementCharacter;
        return text;
    }
    return viaIconv(bytes, encoding, cutShort);
}
