#pragma once
#include <QByteArray>
#include <QList>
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

class LocalWebServer;

// What the update engine shows, caught in place of the windows while this lives: the offers and the
// error messages. `downloading` is what the engine is told about a running download.
class EngineWatch {
public:
    struct Offer {
        QString version;
        QString notes;
        QString url;
        qint32 length = 0;
        QString md5;
    };
    EngineWatch();
    ~EngineWatch();
    EngineWatch(const EngineWatch&) = delete;
    EngineWatch& operator=(const EngineWatch&) = delete;

    // The version of the latest offer, or empty when none was made.
    QString offered() const { return offers.isEmpty() ? QString() : offers.last().version; }

    QList<Offer> offers;
    QStringList errors;
    bool downloading = false;
};

// One check as the Help menu starts it, once the program has been launched before.
void startCheck(const QString& url);
// Waits until the server has had the requests and the check has nothing left in flight; whether the
// server had exactly that many.
bool waitForCheck(const LocalWebServer& server, int requests);
