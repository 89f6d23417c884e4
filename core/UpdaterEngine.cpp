/*
 * Looks for a newer release in a web feed and offers it through the showUpdate callback. Init
 * records the feed address, its host part and the program name, optionally loads a bundled update
 * framework, and on a later launch with automatic checks on and no framework calls SearchUpdate,
 * which resolves the host before a new UpdateHTTPSocket fetches the feed. A parsed feed is walked
 * at once (walkFeed down to walkItem) or in budgeted slices through FeedWalk; both stop at the
 * first item that makes an offer. The last offered version, the launch flag and the
 * automatic-check switch live in the preference store as strings.
 */
#include "core/UpdaterEngine.h"
#include "core/AppInfo.h"
#include "core/Lang.h"
#include "platform/HostLookup.h"
#include "platform/PreferenceDomain.h"
#include "platform/TextEquality.h"
#include "platform/UpdateFramework.h"
#include "platform/XmlDocument.h"
#include "core/UpdateHTTPSocket.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <limits>
#include <optional>

namespace UpdaterEngine {

// The feed address Init was given; SearchUpdate copies it when a check starts.
QString URL;
QString domainName;
QString appname;
// Set only when the bundled framework loaded; it then turns off the own check at launch.
std::unique_ptr<SUUpdater> updaterRef;
QPointer<UpdateHTTPSocket> updatesocket;
// Called with version, release-notes link, download link, length, MD5 and program name; every
// callback is tested before use.
std::function<void(const QString&, const QString&, const QString&, qint32, const QString&, const QString&)> showUpdate;
std::function<void(const QString&)> showError;
std::function<bool()> isDownloading;

namespace {
// Only the latest lookup may start a request.
quint64 g_lookups = 0;
// The version last offered, read once per feed walk: only an offer changes it, and that ends the walk.
std::optional<QString> g_lastOffered;
} // namespace

// ---- Starting and routing checks ----

QString findDomainName(const QString& url)
{
    const int start = url.indexOf(QStringLiteral("//"));
    if (start < 0)
        return QString();
    const int from = start + 2;
    const int end = url.indexOf(QLatin1Char('/'), from);
    return end < 0 ? url.mid(from) : url.mid(from, end - from);
}

QString hostForLookup(const QString& domain)
{
    // The domain keeps a port and a user name; the lookup needs the bare host.
    return QUrl(QStringLiteral("//") + domain).host();
}

QString applicationName(const QString& programName)
{
    QString result = programName;
    // Removes the first occurrence of each ending wherever it stands: "Tool.app.debug" gives
    // "Tool", but "my.application" gives "mylication".
    for (const char* ending : {".exe", ".app", ".debug"}) {
        const int at = result.indexOf(QLatin1String(ending));
        if (at >= 0)
            result.remove(at, int(qstrlen(ending)));
    }
    return result;
}

void Init(const QString& url, const QString& name, bool tryBundledUpdater)
{
    URL = url;
    domainName = findDomainName(url);
    // The program's own name is its display name here; its executable is named in lower case.
    appname = name.isEmpty() ? applicationName(QGuiApplication::applicationDisplayName()) : name;
    // The framework is tried first because updaterRef then decides whether the own check below
    // runs.
    if (tryBundledUpdater)
        CheckUpdateMac();
    if (SecondLaunchFlag() && !updaterRef && automaticallyCheckForUpdates())
        SearchUpdate();
    // Set only after the test, so the very first launch never starts a check on its own.
    setSecondLaunchFlag(true);
}

void CheckForUpdates()
{
    if (updaterRef)
        updaterRef->checkForUpdates();
}

void CheckUpdateMac()
{
    const auto executable = AppInfo::ExecutableFile();
    if (!executable)
        return;
    const QString framework = executable->dir().filePath(QStringLiteral("Sparkle.framework"));
    // The framework is looked for beside the executable and used only if the file exists and
    // loads.
    if (QFileInfo::exists(framework) && SUUpdater::LoadFramework(framework)) {
        updaterRef = std::make_unique<SUUpdater>();
        if (updaterRef->automaticallyChecksForUpdates())
            updaterRef->checkForUpdatesInBackground();
    }
}

void HasInternetConnection(std::function<void(bool)> answer)
{
    // Any non-empty address counts as a connection; the answer arrives later, in the lookup's
    // callback.
    HostLookup::lookup(hostForLookup(domainName), QCoreApplication::instance(),
                       [answer = std::move(answer)](const QString& address) { answer(!address.isEmpty()); });
}

void SearchUpdate()
{
    // Each call supersedes earlier ones: a lookup answering after a newer one started drops its
    // answer.
    const quint64 lookup = ++g_lookups;
    const QString address = URL;
    HasInternetConnection([lookup, address](bool resolved) {
        if (!resolved || lookup != g_lookups)
            return;
        // A previous socket is released through the event loop; the QPointer clears itself once it
        // is gone.
        if (updatesocket)
            updatesocket->deleteLater();
        updatesocket = new UpdateHTTPSocket(QCoreApplication::instance());
        SetSocketProxy(updatesocket, address);
        updatesocket->Get(address);
    });
}

// ---- Proxy ----

void SetSocketProxy(HTTPSocket* socket, const QString& address)
{
    // The desktop is asked on the network thread, as the request starts; an address that is never
    // fetched needs no proxy.
    socket->useSystemProxyFor(HTTPSocket::isAllowedAddress(QUrl(address)) ? QUrl(address) : QUrl());
}

// ---- Feed reader ----

void GotXML(const QByteArray& body)
{
    walkFeed(XmlDocument::parse(body).get());
}

void walkFeed(const XmlDocument* document)
{
    if (!document)
        return;
    // The stored version is read once here and served to every walkItem of this walk, then dropped
    // so later reads go to the store.
    g_lastOffered = LastUpdateVersion();
    WalkXML(document->root());
    g_lastOffered.reset();
}

namespace {
// Visits the element children named wanted, in order, and stops at the first for which next
// reports an offer.
bool walkChildren(const XmlNode* node, const QString& wanted, bool (*next)(const XmlNode*))
{
    for (int i = 0; i < node->ChildCount(); ++i) {
        const XmlNode* child = node->Child(i);
        if (child && child->kind() == XmlNode::Element && textEquals(child->LocalName(), wanted) && next(child))
            return true;
    }
    return false;
}
} // namespace

FeedWalk::FeedWalk(const XmlDocument* document)
{
    if (!document)
        return;
    // The channels in the order WalkXML reaches them.
    const XmlNode* root = document->root();
    // Only element children of the root named rss, and their element children named channel, are
    // kept.
    for (int i = 0; i < root->ChildCount(); ++i) {
        const XmlNode* rss = root->Child(i);
        if (!rss || rss->kind() != XmlNode::Element || !textEquals(rss->LocalName(), QStringLiteral("rss")))
            continue;
        for (int j = 0; j < rss->ChildCount(); ++j) {
            const XmlNode* channel = rss->Child(j);
            if (channel && channel->kind() == XmlNode::Element && textEquals(channel->LocalName(), QStringLiteral("channel")))
                m_channels.push_back(channel);
        }
    }
}

// Every loop step, moving to the next channel included, spends one unit of the budget. Worked: one
// channel of three children and a budget of 2 walks children 0 and 1 and returns false; the next
// call walks child 2, moves past the channel and returns true.
bool FeedWalk::walkSome(int children)
{
    g_lastOffered = LastUpdateVersion();
    bool offered = false;
    for (; !offered && children > 0 && m_channel < m_channels.size(); --children) {
        const XmlNode* channel = m_channels[m_channel];
        if (m_child >= channel->ChildCount()) {
            ++m_channel;
            m_child = 0;
            continue;
        }
        const XmlNode* child = channel->Child(m_child++);
        offered = child->kind() == XmlNode::Element && textEquals(child->LocalName(), QStringLiteral("item"))
                  && walkItem(child);
    }
    g_lastOffered.reset();
    if (offered)
        m_channels.clear();
    return m_channel >= m_channels.size();
}

bool WalkXML(const XmlNode* node)
{
    return walkChildren(node, QStringLiteral("rss"), WalkRSS);
}

bool WalkRSS(const XmlNode* node)
{
    return walkChildren(node, QStringLiteral("channel"), WalkChannel);
}

bool WalkChannel(const XmlNode* node)
{
    return walkChildren(node, QStringLiteral("item"), walkItem);
}

const XmlNode* FindChild(const XmlNode* node, const QString& name)
{
    for (int i = 0; i < node->ChildCount(); ++i) {
        const XmlNode* child = node->Child(i);
        if (child && child->kind() == XmlNode::Element && textEquals(child->LocalName(), name))
            return child;
    }
    return nullptr;
}

QString GetTextChild(const XmlNode* node)
{
    for (int i = 0; i < node->ChildCount(); ++i) {
        const XmlNode* child = node->Child(i);
        if (child && child->isTextNode())
            return child->Value();
    }
    return QString();
}

QString FindDescriptionURL(const XmlNode* item)
{
    for (int i = 0; i < item->ChildCount(); ++i) {
        const XmlNode* child = item->Child(i);
        if (!child || child->kind() != XmlNode::Element || !textEquals(child->LocalName(), QStringLiteral("releaseNotesLink")))
            continue;
        const QString lang = child->GetAttribute(QStringLiteral("xml:lang"));
        // A link with no xml:lang, or with the language text kLanguage gives, is taken; the first
        // such link wins.
        if (lang.isEmpty() || textEquals(lang, kLanguage()))
            return GetTextChild(child);
    }
    return QString();
}

// Skips leading spaces, reads an optional sign and the digits, and ignores the rest: "  -42kb"
// gives -42, "abc" gives 0, "99999999999" clamps to 2147483647.
qint32 leadingNumber(const QString& text)
{
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            break;
    }
    value = negative ? -value : value;
    return qint32(qBound(qint64(std::numeric_limits<qint32>::min()), value, qint64(std::numeric_limits<qint32>::max())));
}

bool walkItem(const XmlNode* item)
{
    const XmlNode* enclosure = FindChild(item, QStringLiteral("enclosure"));
    const XmlNode* pubDate = FindChild(item, QStringLiteral("pubDate"));
    const XmlNode* title = FindChild(item, QStringLiteral("title"));
    // An item needs a pubDate and a title to be considered at all.
    if (!pubDate || !title)
        return false;
    const QString notes = FindDescriptionURL(item);
    if (!enclosure)
        return false;
    const QString url = enclosure->GetAttribute(QStringLiteral("urlWin32"));
    const QString version = enclosure->GetAttribute(QStringLiteral("sparkle:version"));
    const QString lengthText = enclosure->GetAttribute(QStringLiteral("lengthWin32"));
    const QString md5 = enclosure->GetAttribute(QStringLiteral("MD5Win32"));

    const QString running = AppInfo::ShortVersion();
    // A version matching the running one by textEquals is never offered.
    if (textEquals(version, running))
        return false;
    // The candidate must beat both the running version and the last offered one. Worked: running
    // 1.2, last offered 1.3: an item of 1.3 is passed over, one of 1.4 is offered.
    if (VersionIsNewer(running, version) && VersionIsNewer(g_lastOffered ? *g_lastOffered : LastUpdateVersion(), version)) {
        // While an installer downloads, its window stays as it is, and so does the version last
        // offered: the next check offers this one again.
        if (isDownloading && isDownloading())
            return true;
        // Recorded before the window shows, so the same version is not offered on the next check.
        setLastUpdateVersion(version);
        if (showUpdate)
            showUpdate(version, notes, url, leadingNumber(lengthText), md5, appname);
        return true;
    }
    return false;
}

// ---- Version comparison ----

namespace {
// Splits at every non-digit: "1.10b3" gives 1, 10, 3, and text without digits gives an empty list.
QList<qint32> components(const QString& text)
{
    QList<qint32> list;
    quint32 accumulator = 0; // wraps modulo 2^32, read back as signed
    bool open = false;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code >= u'0' && code <= u'9') {
            accumulator = accumulator * 10u + quint32(code - u'0');
            open = true;
        } else {
            if (open)
                list.append(qint32(accumulator));
            accumulator = 0;
            open = false;
        }
    }
    if (open)
        list.append(qint32(accumulator));
    return list;
}
} // namespace

// Pads the shorter list with zeros and compares in order; if all match, more components count as
// newer. Worked: 1.2 against 1.10 is true; 1.2 against 1.2.0 is true, the reverse false.
bool VersionIsNewer(const QString& current, const QString& candidate)
{
    QList<qint32> a = components(current);
    QList<qint32> b = components(candidate);
    const qsizetype na = a.size();
    const qsizetype nb = b.size();
    const qsizetype n = qMax(na, nb);
    a.resize(n, 0);
    b.resize(n, 0);
    for (qsizetype i = 0; i < n; ++i)
        if (a.at(i) != b.at(i))
            return a.at(i) < b.at(i);
    return na < nb;
}

// ---- State and preferences ----

QString LoadPrefValue(const QString& key)
{
    // A fresh store object per call; anything but a JSON string reads as empty.
    const QJsonValue value = PreferenceDomain().copyAppValue(key);
    return value.isString() ? value.toString() : QString();
}

void SavePrefValue(const QString& key, const QString& value)
{
    PreferenceDomain domain;
    domain.setAppValue(key, value);
    domain.appSynchronize();
}

QString LastUpdateVersion()
{
    return LoadPrefValue(QStringLiteral("LastUpdateVersion"));
}

void setLastUpdateVersion(const QString& version)
{
    SavePrefValue(QStringLiteral("LastUpdateVersion"), version);
}

bool SecondLaunchFlag()
{
    return textEquals(LoadPrefValue(QStringLiteral("SecondLaunchFlag")), QStringLiteral("true"));
}

void setSecondLaunchFlag(bool value)
{
    SavePrefValue(QStringLiteral("SecondLaunchFlag"), value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool automaticallyCheckForUpdates()
{
    if (updaterRef)
        return updaterRef->automaticallyChecksForUpdates();
    // A missing or empty value counts as on; only "false" turns checks off.
    return !textEquals(LoadPrefValue(QStringLiteral("automaticallyChecksForUpdates")), QStringLiteral("false"));
}

void setAutomaticallyCheckForUpdates(bool value)
{
    if (updaterRef)
        updaterRef->setAutomaticallyChecksForUpdates(value);
    SavePrefValue(QStringLiteral("automaticallyChecksForUpdates"),
                  value ? QStringLiteral("true") : QStringLiteral("false"));
}

void DisplayError(const QString& text)
{
    if (showError)
        showError(kFailedToFindUpdate() + QStringLiteral("\n\n") + text);
}

QString kFailedToFindUpdate()
{
    return langText("UpdaterEngine", "kFailedToFindUpdate",
                    "An error occurred in retrieving update information. Please try again later.");
}

QString kLanguage()
{
    return langText("UpdaterEngine", "kLanguage", "?");
}

} // namespace UpdaterEngine
