/*
 * Publishes the application's status icon, title and menu on the session bus as a
 * StatusNotifierItem and keeps the panel's watcher informed. SniAdaptor is the interface hosts
 * talk to, and its getters read the item's stored title, icon name, theme path and pixmaps. The
 * item's setters store new values and, once exported, announce them through the adaptor's signals
 * and a PropertiesChanged signal. The constructor only watches for a watcher and relays changes as
 * hostChanged; the caller then uses hostAvailable and publish, which exports the objects once and
 * registers with each new watcher.
 */
#include "platform/StatusNotifierItem.h"
#include "platform/AppFolders.h"
#include "platform/DBusMenuExporter.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QtEndian>

namespace {
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// Names the interface inside PropertiesChanged, so hosts can tell which interface's properties
// changed.
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
// A panel that is busy must not hold up the start.
constexpr int kCallTimeout = 2000;
} // namespace

// The org.kde.StatusNotifierItem interface of the item.
class SniAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ Category)
    Q_PROPERTY(QString Id READ Id)
    Q_PROPERTY(QString Title READ Title)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(int WindowId READ WindowId)
    Q_PROPERTY(QString IconThemePath READ IconThemePath)
    Q_PROPERTY(QString IconName READ IconName)
    Q_PROPERTY(SniIconPixmapList IconPixmap READ IconPixmap)
    Q_PROPERTY(QString OverlayIconName READ Empty)
    Q_PROPERTY(SniIconPixmapList OverlayIconPixmap READ NoPixmap)
    Q_PROPERTY(QString AttentionIconName READ Empty)
    Q_PROPERTY(SniIconPixmapList AttentionIconPixmap READ NoPixmap)
    Q_PROPERTY(QString AttentionMovieName READ Empty)
    Q_PROPERTY(SniToolTip ToolTip READ ToolTip)
    Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ Menu)
    Q_PROPERTY(QString XAyatanaLabel READ XAyatanaLabel)
    Q_PROPERTY(QString XAyatanaLabelGuide READ XAyatanaLabelGuide)
public:
    // The adaptor is a child of the item, so registerObject with ExportAdaptors exports it under
    // kItemPath and it is deleted with the item.
    explicit SniAdaptor(StatusNotifierItem* item)
        : QDBusAbstractAdaptor(item)
        , m_item(item)
    {
        // With relaying off, no item signal reaches the bus by itself: each bus signal comes from
        // an explicit Q_EMIT on m_adaptor in the item's setters.
        setAutoRelaySignals(false);
    }
    QString Category() const { return QStringLiteral("ApplicationStatus"); }
    QString Id() const { return QStringLiteral("zoka-restolo"); }
    QString Title() const { return QCoreApplication::applicationName(); }
    QString Status() const { return QStringLiteral("Active"); }
    int WindowId() const { return 0; }
    // Shared getter for the overlay, attention and movie names, which are always empty.
    QString Empty() const { return QString(); }
    QString IconThemePath() const { return m_item->iconThemePath(); }
    QString IconName() const { return m_item->iconName(); }
    SniIconPixmapList IconPixmap() const { return m_item->iconPixmap(); }
    // Likewise the overlay and attention pixmap lists are always empty.
    SniIconPixmapList NoPixmap() const { return {}; }
    SniToolTip ToolTip() const { return m_item->toolTip(); }
    bool ItemIsMenu() const { return true; }
    QDBusObjectPath Menu() const { return QDBusObjectPath(QLatin1String(StatusNotifierItem::kMenuPath)); }
    QString XAyatanaLabel() const { return m_item->title(); }
    // The guide is recomputed from the current title on each read, so it matches what setTitle
    // announced.
    QString XAyatanaLabelGuide() const { return StatusNotifierItem::labelGuide(m_item->title()); }

public Q_SLOTS:
    // Both kinds of click emit menuRequested with the screen point the host passed; the item's
    // owner decides what to show there.
    void Activate(int x, int y) { Q_EMIT m_item->menuRequested(QPoint(x, y)); }
    void ContextMenu(int x, int y) { Q_EMIT m_item->menuRequested(QPoint(x, y)); }
    // Accepted so these calls succeed, but they have no effect.
    void SecondaryActivate(int, int) {}
    void Scroll(int, const QString&) {}

Q_SIGNALS:
    // Of these, the item's setters emit only NewIcon, NewToolTip and XAyatanaNewLabel.
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    StatusNotifierItem* m_item;
};

StatusNotifierItem::StatusNotifierItem(QObject* parent)
    : QObject(parent)
    , m_adaptor(new SniAdaptor(this))
    , m_menu(new DBusMenuExporter(this))
    , m_serviceName(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid()))
{
    // Runs before anything can marshal the pixmap, tool tip or menu types; repeated calls do
    // nothing more, so every instance may call it.
    registerStatusNotifierTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus there is no watcher to follow, so hostChanged is never emitted and
    // publish returns false.
    if (!bus.isConnected())
        return;
    // A panel that starts after us (at login) or restarts brings a new watcher.
    auto* watcher = new QDBusServiceWatcher(QLatin1String(kWatcherService), bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    // Fires when the watcher appears, disappears or changes owner; listeners re-check with
    // hostAvailable rather than trusting the arguments.
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                Q_EMIT hostChanged();
                // A new watcher may take its name a moment before it answers.
                if (!newOwner.isEmpty()) {
                    // The two delayed repeats give a listener that asked too early, before the new
                    // watcher answered, two more chances.
                    QTimer::singleShot(500, this, &StatusNotifierItem::hostChanged);
                    QTimer::singleShot(1500, this, &StatusNotifierItem::hostChanged);
                }
            });
    // A host registering with a watcher that is already present changes no name ownership, so this
    // signal is needed to notice it.
    bus.connect(QLatin1String(kWatcherService), kWatcherPath, kWatcherInterface,
                QStringLiteral("StatusNotifierHostRegistered"), this, SIGNAL(hostChanged()));
}

StatusNotifierItem::~StatusNotifierItem()
{
    // Before a successful publish nothing was registered, so there is nothing to undo.
    if (!m_exported)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QLatin1String(kItemPath));
    bus.unregisterObject(QLatin1String(kMenuPath));
    bus.unregisterService(m_serviceName);
}

bool StatusNotifierItem::hostAvailable() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Checking the name first avoids a blocking call, and its timeout, when no watcher runs.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(QLatin1String(kWatcherService)))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(QLatin1String(kWatcherService), kWatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    // Blocks for at most kCallTimeout milliseconds; an error or timeout reply fails the type check
    // below and yields false.
    const QDBusMessage reply = bus.call(get, QDBus::Block, kCallTimeout);
    // Properties.Get wraps the value in a variant, hence the QDBusVariant unwrap before toBool.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

bool StatusNotifierItem::publish()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // m_exported is set only after the item object registered, so a failed attempt is tried again
    // on the next publish.
    if (!m_exported) {
        if (!bus.registerObject(QLatin1String(kItemPath), this, QDBusConnection::ExportAdaptors))
            return false;
        // The menu object lives at kMenuPath, the path the adaptor's Menu property hands to hosts.
        m_menu->exportOn(bus, QLatin1String(kMenuPath));
        bus.registerService(m_serviceName);
        m_exported = true;
    }
    // Once per watcher: a watcher that restarts comes back under a new unique name.
    const QString owner = bus.interface()->serviceOwner(QLatin1String(kWatcherService));
    // No watcher at the moment: the export stays in place, and a later hostChanged can lead to
    // another publish.
    if (owner.isEmpty())
        return false;
    // Same unique owner as the last successful registration, so this watcher already has the item
    // and the call is skipped.
    if (owner == m_watcherOwner)
        return true;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kWatcherService), kWatcherPath,
                                                       kWatcherInterface, QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    // On failure m_watcherOwner keeps its old value, so the next publish asks this watcher again.
    if (bus.call(call, QDBus::Block, kCallTimeout).type() != QDBusMessage::ReplyMessage)
        return false;
    m_watcherOwner = owner;
    return true;
}

QString StatusNotifierItem::themePathFor(const QString& name)
{
    // Our own icons folder (a hicolor theme), in the build tree and where the program is installed.
    const QString resources = AppFolders::resourcesFolder();
    // An empty result means no name is offered; setIconName relies on that.
    if (resources.isEmpty() || name.isEmpty())
        return QString();
    const QString themes = resources + QStringLiteral("/icons");
    // hicolor/<size>/<context>/<name>.png, looked up by name: a name filter would compile a pattern
    // (and load the pattern library) at start-up for one file.
    const QString file = name + QStringLiteral(".png");
    const QDir hicolor(themes + QStringLiteral("/hicolor"));
    // Any size and context directory will do; e.g. "tray" found at
    // icons/hicolor/22x22/apps/tray.png returns the icons folder, the parent of hicolor.
    for (const QString& size : hicolor.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir sizeDir(hicolor.filePath(size));
        for (const QString& context : sizeDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (QFileInfo::exists(sizeDir.filePath(context + QLatin1Char('/') + file)))
                return themes;
    }
    // Also reached when hicolor does not exist, since entryList then yields nothing.
    return QString();
}

void StatusNotifierItem::setIconName(const QString& name)
{
    const QString themePath = themePathFor(name);
    // A name only where the file is there to be found, so a host never looks for one in vain.
    const QString shown = themePath.isEmpty() ? QString() : name;
    // Nothing is emitted here; the new name reaches hosts with the next NewIcon from setImages.
    m_iconName = shown;
    m_iconThemePath = themePath;
}

void StatusNotifierItem::setImages(const QList<QImage>& images)
{
    SniIconPixmapList pixmaps;
    for (const QImage& image : images) {
        // Null images are skipped, so a list of only null images publishes no pixmaps at all.
        if (image.isNull())
            continue;
        // After conversion every scan line is a row of 32-bit 0xAARRGGBB values, whatever the
        // source format.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        SniIconPixmap pixmap{argb.width(), argb.height(), QByteArray()};
        // Four bytes per pixel, e.g. 22×22 gives 1936 bytes; the product is taken in qsizetype
        // rather than int.
        pixmap.bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
        auto* out = reinterpret_cast<quint32*>(pixmap.bytes.data());
        for (int y = 0; y < argb.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x)
                *out++ = qToBigEndian(line[x]);
        }
        pixmaps.append(pixmap);
    }
    m_pixmaps = pixmaps;
    // Before export the pixmaps are only stored, and hosts read them with their first Get.
    if (m_exported)
        Q_EMIT m_adaptor->NewIcon();
}

QString StatusNotifierItem::labelGuide(const QString& title)
{
    QString guide = title;
    // Each digit becomes '8' and everything else stays, e.g. "12:05" gives "88:88", so a ticking
    // clock keeps one guide.
    for (QChar& c : guide)
        if (c.isDigit())
            c = QLatin1Char('8');
    return guide;
}

SniToolTip StatusNotifierItem::toolTip() const
{
    // Only the title is filled; icon name, pixmaps and description stay empty.
    return SniToolTip{QString(), {}, m_title, QString()};
}

void StatusNotifierItem::setTitle(const QString& title)
{
    // An unchanged title sends nothing, so a caller may set it on every tick.
    if (title == m_title)
        return;
    m_title = title;
    // Before export the title is just stored, and hosts read it with their first Get.
    if (!m_exported)
        return;
    const QString guide = labelGuide(title);
    // Hosts listen either to the item's own signals or to PropertiesChanged.
    Q_EMIT m_adaptor->XAyatanaNewLabel(title, guide);
    Q_EMIT m_adaptor->NewToolTip();
    QVariantMap changed{{QStringLiteral("XAyatanaLabel"), title},
                        {QStringLiteral("ToolTip"), QVariant::fromValue(toolTip())}};
    // The guide is sent again only when the title's shape changes: "9:59" to "10:00" goes from
    // "8:88" to "88:88", while "10:00" to "10:01" keeps it.
    if (guide != m_guide)
        changed.insert(QStringLiteral("XAyatanaLabelGuide"), guide);
    m_guide = guide;
    emitPropertiesChanged(changed);
}

void StatusNotifierItem::setMenu(QMenu* menu)
{
    m_menu->setMenu(menu);
}

void StatusNotifierItem::emitPropertiesChanged(const QVariantMap& changed)
{
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(kItemPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments follow the PropertiesChanged signature: interface name, changed values and an
    // empty list of invalidated names.
    signal << kItemInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

#include "StatusNotifierItem.moc"
