#pragma once
#include <vector>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class HTTPSocket;
class SUUpdater;
class UpdateHTTPSocket;
class XmlDocument;
class XmlNode;

// The update engine: how checks start and are routed, the feed reader, the version comparison, the
// proxy lookup, the engine's state and its own preference values (texts in the program's preferences
// domain, outside the settings cache).
namespace UpdaterEngine {

extern QString URL;
extern QString domainName;
extern QString appname;
// The bundled update framework's updater; never made on this platform (see SUUpdater).
extern std::unique_ptr<SUUpdater> updaterRef;
// The socket of the latest own check; a new check replaces it.
extern QPointer<UpdateHTTPSocket> updatesocket;

// What the engine shows, set by the application object: a newer version (the update window) and an
// error message (a message box). Nothing is shown while unset.
extern std::function<void(const QString& version, const QString& notes, const QString& url, qint32 length,
                          const QString& md5, const QString& appname)>
    showUpdate;
extern std::function<void(const QString& message)> showError;
// True while the update window downloads an installer; unset means no download.
extern std::function<bool()> isDownloading;

void Init(const QString& url, const QString& appname, bool tryBundledUpdater);
// A check the user asked for: handed to the update framework when one is loaded.
void CheckForUpdates();
// Starts one check of the engine's own: a host-name lookup, then the feed request.
void SearchUpdate();
void CheckUpdateMac();
// Looks the feed's host up without blocking; answer gets whether it resolved.
void HasInternetConnection(std::function<void(bool)> answer);

// The program's name as the update window shows it: the given name without its first ".exe", ".app"
// and ".debug".
QString applicationName(const QString& programName);

// The host of an address: the text between the first "//" and the next "/", port included.
QString findDomainName(const QString& url);
// The host name alone, for the lookup: no user, no port, no brackets.
QString hostForLookup(const QString& domain);

// The feed reader.
void GotXML(const QByteArray& body);
// Walks a parsed feed (nothing for none), as GotXML does once it has parsed.
void walkFeed(const XmlDocument* document);
// The same walk a slice of the channels' children at a time, so that a long feed holds the event loop
// only briefly per step. The document must outlive the walk.
class FeedWalk {
public:
    explicit FeedWalk(const XmlDocument* document);
    // Looks at up to this many more children of the channels; true once the walk is over (an offer
    // was made, or every item was seen).
    bool walkSome(int children);

private:
    std::vector<const XmlNode*> m_channels;
    size_t m_channel = 0;
    int m_child = 0;
};
bool WalkXML(const XmlNode* node);
bool WalkRSS(const XmlNode* node);
bool WalkChannel(const XmlNode* node);
bool walkItem(const XmlNode* item);
const XmlNode* FindChild(const XmlNode* node, const QString& name);
QString GetTextChild(const XmlNode* node);
QString FindDescriptionURL(const XmlNode* item);
// The decimal number a text begins with, 0 when none; clamped to 32 bits.
qint32 leadingNumber(const QString& text);

// True when candidate names a newer version than current (digit runs compared as numbers).
bool VersionIsNewer(const QString& current, const QString& candidate);

// Has the socket take the desktop's HTTP proxy for its next address, asked where the transfers run.
void SetSocketProxy(HTTPSocket* socket, const QString& address);

QString LoadPrefValue(const QString& key);
void SavePrefValue(const QString& key, const QString& value);

QString LastUpdateVersion();
void setLastUpdateVersion(const QString& version);
bool SecondLaunchFlag();
void setSecondLaunchFlag(bool value);
bool automaticallyCheckForUpdates();
void setAutomaticallyCheckForUpdates(bool value);

// The update subsystem's error message box: kFailedToFindUpdate, two line ends, then text.
void DisplayError(const QString& text);

QString kFailedToFindUpdate();
QString kLanguage();

} // namespace UpdaterEngine
