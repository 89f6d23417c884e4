#include "support/UpdateFeeds.h"
#include "platform/MessageDialog.h"

QString itemXml(const FeedItem& item)
{
    QString enclosure = QStringLiteral("<enclosure sparkle:version=\"%1\" urlWin32=\"%2\" lengthWin32=\"%3\"")
                            .arg(item.version.toHtmlEscaped(), item.url.toHtmlEscaped(), item.length.toHtmlEscaped());
    if (!item.md5.isEmpty())
        enclosure += QStringLiteral(" MD5Win32=\"%1\"").arg(item.md5);
    enclosure += QStringLiteral(" type=\"application/octet-stream\"/>");
    return QStringLiteral("<item><title>Version %1</title><pubDate>Sat, 12 Dec 2026 10:00:00 +0000</pubDate>%2%3</item>")
        .arg(item.version.toHtmlEscaped(), item.extra, enclosure);
}

QByteArray feedXml(const QList<FeedItem>& items)
{
    QString body;
    for (const FeedItem& item : items)
        body += itemXml(item);
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
                           "<channel><title>ZOKA Restolo</title>")
            + body + QStringLiteral("</channel></rss>\n"))
        .toUtf8();
}

MessageLog::MessageLog()
{
    MessageDialog::setAnswerer([this](QMessageBox& box) {
        texts.append(box.text());
        return nullptr;
    });
}

MessageLog::~MessageLog()
{
    MessageDialog::setAnswerer({});
}
