#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Update feeds as the maker's server writes them, for the update tests.
struct FeedItem {
    QString version;
    QString url = QStringLiteral("https://127.0.0.1:1/restolo.deb");
    QString length = QStringLiteral("100");
    QString md5;
    // Whole child elements put into the item as they stand ("<releaseNotesLink>...").
    QString extra;
};

// One rss document with one channel holding the items in order.
QByteArray feedXml(const QList<FeedItem>& items);
// Just the item element.
QString itemXml(const FeedItem& item);

// Collects the texts of the message boxes the program shows while it lives, answering none of them.
class MessageLog {
public:
    MessageLog();
    ~MessageLog();
    QStringList texts;
};
