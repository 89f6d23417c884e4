#include "update/UpdateWindow.h"
#include "controls/AccessibleControls.h"
#include "controls/PinnedColours.h"
#include "controls/PlainLabel.h"
#include "controls/KeyboardAccess.h"
#include "core/AppInfo.h"
#include "core/Lang.h"
#include "platform/DesktopOpener.h"
#include "platform/HTTPSocket.h"
#include "platform/MessageDialog.h"
#include "core/UpdaterEngine.h"
#include "platform/ErrorOutput.h"
#include "update/NotesReader.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QPointer<UpdateWindow> g_window;
std::function<void()> g_quitProgram;
const QSize kContentSize(600, 400);

QFont smallSystemFont()
{
    QFont font = QGuiApplication::font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}
} // namespace

#define RESTOLO_DEFINE_TEXT(name, english) \
    QString UpdateWindow::name() { return langText("UpdateWindow", #name, english); }
RESTOLO_UPDATEWINDOW_TEXTS(RESTOLO_DEFINE_TEXT)
#undef RESTOLO_DEFINE_TEXT

UpdateWindow* UpdateWindow::instance()
{
    if (!g_window)
        g_window = new UpdateWindow;
    return g_window;
}

UpdateWindow* UpdateWindow::existing()
{
    return g_window;
}

UpdateWindow::UpdateWindow()
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    AccessibleControls::install();
    setObjectName(QStringLiteral("UpdateWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kUpdateWindowTitle());
    resize(kContentSize);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);

    const auto label = [this](const char* name, const QString& text, const QFont& font) {
        auto* control = new PlainLabel(text, this);
        control->setObjectName(QLatin1String(name));
        control->setFont(font);
        control->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return control;
    };
    const auto button = [this](const char* name, const QString& text) {
        auto* control = new QPushButton(text, this);
        control->setObjectName(QLatin1String(name));
        return control;
    };

    Info2 = label("Info2", kXIsAvailable(), smallSystemFont());
    Info2->setWordWrap(true);
    anchor(Info2, {20, 46, 560, 30}, Left | Top | Right);

    web = new ReleaseNotesView(this);
    web->setObjectName(QStringLiteral("web"));
    web->setOpenLinks(false);
    // Read only: long notes put in a slice at a time keep no undo history.
    web->setUndoRedoEnabled(false);
    // Notes shown in part end by saying so.
    web->setCutNotice(kNotesCut());
    // Named as its label says, without the label's colon.
    web->setAccessibleName(kReleaseNotesLabel().remove(QRegularExpression(QStringLiteral("\\s*:\\s*$"))));
    // A caret the arrows move, so that a reader reads the notes line by line (not drawn, so that the
    // notes look as they did); its links take the theme's link colour where it reads on the notes'
    // background.
    web->setTextInteractionFlags(web->textInteractionFlags() | Qt::TextSelectableByKeyboard);
    web->setCursorWidth(0);
    PinnedColours::readableLinks(web);
    anchor(web, {20, 110, 560, 238}, Left | Top | Right | Bottom);
    connect(web, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        // Links in the notes open in the user's browser.
        const QUrl target = m_notesAddress.resolved(link);
        const QString scheme = target.scheme().toLower();
        if (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
            DesktopOpener::open(target);
    });

    InstallButton = button("InstallButton", kInstallUpdate());
    InstallButton->setDefault(true);
    anchor(InstallButton, {402, 360, 178, 20}, Right | Bottom);
    connect(InstallButton, &QPushButton::clicked, this, &UpdateWindow::InstallButton_Action);

    sock = new HTTPSocket(this);
    sock->setIdleTimeout(kInstallerIdleTimeout);
    // The installer is stored as sent: its length and digest are those of the bytes on the wire.
    sock->setContentDecoding(false);
    connect(sock, &HTTPSocket::Error, this, &UpdateWindow::sock_Error);
    connect(sock, &HTTPSocket::PageReceived, this, &UpdateWindow::sock_PageReceived);
    connect(sock, &HTTPSocket::ReceiveProgress, this, &UpdateWindow::sock_ReceiveProgress);
    connect(sock, &HTTPSocket::DataReceived, this, &UpdateWindow::sock_DataReceived);

    LaterButton = button("LaterButton", kRemindMeLater());
    anchor(LaterButton, {240, 360, 150, 20}, Right | Bottom);
    connect(LaterButton, &QPushButton::clicked, this, &UpdateWindow::LaterButton_Action);

    SkipButton = button("SkipButton", kSkipThisVersion());
    anchor(SkipButton, {26, 360, 202, 20}, Right | Bottom);
    connect(SkipButton, &QPushButton::clicked, this, &UpdateWindow::SkipButton_Action);

    // The bar and Cancel stand in the button row during the download: their top is Skip's.
    bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("bar"));
    bar->setAccessibleName(kDownloadingDots());
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->hide();
    anchor(bar, {20, SkipButton->y(), 398, 20}, Left | Right | Bottom);

    CancelButton = button("CancelButton", kCancel());
    CancelButton->hide();
    // Laid out in Skip's row, so it grows as Skip did and keeps the row's bottom edge.
    anchor(CancelButton, {430, 360, 150, 20}, Right | Bottom);
    connect(CancelButton, &QPushButton::clicked, this, &UpdateWindow::CancelButton_Action);

    ReleaseNotesLabel = label("ReleaseNotesLabel", kReleaseNotesLabel(), smallSystemFont());
    anchor(ReleaseNotesLabel, {20, 82, 263, 16}, Left | Top | Right);

    QFont bold = QGuiApplication::font();
    bold.setBold(true);
    Info1 = label("Info1", kNewUpdateAvailable(), bold);
    anchor(Info1, {20, 14, 560, 20}, Left | Top | Right);

    EnableCancelButtonTimer = new QTimer(this);
    EnableCancelButtonTimer->setSingleShot(true);
    EnableCancelButtonTimer->setInterval(2000);
    connect(EnableCancelButtonTimer, &QTimer::timeout, this, &UpdateWindow::EnableCancelButtonTimer_Action);

    setTabOrder(web, InstallButton);
    setTabOrder(InstallButton, LaterButton);
    setTabOrder(LaterButton, SkipButton);
    setTabOrder(SkipButton, CancelButton);
    KeyboardAccess::installWindowKeys(this);

    m_notes = new HTTPSocket(this);
    m_notes->setMaximumBodyLength(kNotesLimit);
    m_notes->setIdleTimeout(kNotesIdleTimeout);
    m_notes->setDeadline(kNotesDeadline);
    m_reader = new NotesReader(this);
    // Notes that show nothing (past every bound, or their reader failed) say so: the view is never empty.
    connect(m_reader, &NotesReader::done, web, [this](const ReadNotes& notes) {
        web->showNotes(notes.markup.isEmpty() ? ReadNotes{"<p>" + kNotesNotShown().toHtmlEscaped() + "</p>", {}} : notes);
    });
    connect(m_notes, &HTTPSocket::PageReceived, this,
            [this](const QString&, int status, const InternetHeaders& headers, const QByteArray& content) {
                if (status >= 300 && status <= 399 && ++m_notesRedirects < 5
                    && !headers.Value(QStringLiteral("Location")).isEmpty()) {
                    m_notes->FollowRedirect(headers.Value(QStringLiteral("Location")));
                    return;
                }
                if (status < 200 || status > 299)
                    return;
                m_notesAddress = m_notes->currentUrl();
                m_reader->read(content, headers.Value(QStringLiteral("Content-Type")).toLatin1(), m_notes->bodyCutOff(),
                               m_notesAddress);
            });

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

UpdateWindow::~UpdateWindow()
{
    discardInstaller();
}

void UpdateWindow::anchor(QWidget* control, const QRect& frame, int anchors)
{
    // A button or one-line label gets the room its text needs at the desktop's font, never less than
    // laid out; it grows away from the edges it is anchored to.
    QRect room = frame;
    auto* label = qobject_cast<QLabel*>(control);
    if (qobject_cast<QPushButton*>(control) || (label && !label->wordWrap())) {
        const QSize hint = control->sizeHint();
        if (hint.width() > room.width()) {
            if ((anchors & Right) && !(anchors & Left))
                room.setLeft(room.right() + 1 - hint.width());
            else
                room.setWidth(hint.width());
        }
        if (hint.height() > room.height()) {
            if ((anchors & Bottom) && !(anchors & Top))
                room.setTop(room.bottom() + 1 - hint.height());
            else
                room.setHeight(hint.height());
        }
    }
    control->setGeometry(room);
    m_anchored.append({control, room, anchors});
}

void UpdateWindow::fitOffer()
{
    const auto frameOf = [this](const QWidget* control) {
        return std::find_if(m_anchored.begin(), m_anchored.end(), [control](const Anchored& a) { return a.control == control; });
    };
    const auto offer = frameOf(Info2);
    if (offer == m_anchored.end())
        return;
    const int drawn = offer->frame.height() - m_offerExtra;
    const int delta = qMax(0, Info2->heightForWidth(Info2->width()) - drawn) - m_offerExtra;
    if (delta == 0)
        return;
    m_offerExtra += delta;
    offer->frame.setHeight(offer->frame.height() + delta);
    // The release notes keep their height: their top moves down and the window grows with it.
    for (QWidget* below : {static_cast<QWidget*>(ReleaseNotesLabel), static_cast<QWidget*>(web)}) {
        const auto item = frameOf(below);
        if (item == m_anchored.end())
            continue;
        if (item->anchors & Bottom)
            item->frame.setTop(item->frame.top() + delta);
        else
            item->frame.moveTop(item->frame.top() + delta);
    }
    // The frames count from the drawn size, so the growth moves the button row down with the window.
    resize(width(), height() + delta);
}

void UpdateWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int dw = width() - kContentSize.width();
    const int dh = height() - kContentSize.height();
    for (const Anchored& item : m_anchored) {
        QRect frame = item.frame;
        if ((item.anchors & Left) && (item.anchors & Right))
            frame.setWidth(qMax(0, frame.width() + dw));
        else if (item.anchors & Right)
            frame.moveLeft(frame.left() + dw);
        if ((item.anchors & Top) && (item.anchors & Bottom))
            frame.setHeight(qMax(0, frame.height() + dh));
        else if (item.anchors & Bottom)
            frame.moveTop(frame.top() + dh);
        item.control->setGeometry(frame);
    }
}

void UpdateWindow::Init(const QString& version, const QString& notesURL, const QString& url, qint32 length,
                        const QString& md5, const QString& appname)
{
    if (isDownloading()) {
        // The transfer and its checks belong to the offer that started it.
        show();
        raise();
        activateWindow();
        return;
    }
    setWindowTitle(kUpdateWindowTitle());
    DownloadURL = url;
    DownloadLength = length;
    DownloadCheckSum = md5;
    Info1->setText(kNewUpdateAvailable().replace(kNewUpdateAvailable().indexOf(QLatin1Char('%')), 1, appname));
    QString offer = kXIsAvailable();
    const auto replaceFirst = [&offer](const QString& placeholder, const QString& value) {
        const int at = offer.indexOf(placeholder);
        if (at >= 0)
            offer.replace(at, placeholder.size(), value);
    };
    replaceFirst(QStringLiteral("%3"), AppInfo::ShortVersion());
    // The version comes from the feed: isolated, so that no direction control in it reorders the sentence.
    replaceFirst(QStringLiteral("%2"), QChar(0x2068) + version + QChar(0x2069));
    replaceFirst(QStringLiteral("%1"), appname);
    Info2->setText(offer);
    // The offer is what the window says as it opens: a reader hears it with the title, as it hears a
    // desktop dialog's message.
    setAccessibleDescription(Info1->text() + QLatin1Char(' ') + offer);
    fitOffer();
    loadReleaseNotes(notesURL);
    // The notes come later: the window opens on its default button, not on the empty notes.
    if (!isVisible())
        InstallButton->setFocus(Qt::OtherFocusReason);
    show();
    raise();
    activateWindow();
}

void UpdateWindow::loadReleaseNotes(const QString& address)
{
    m_reader->cancel();
    web->clearNotes();
    m_notesRedirects = 0;
    m_notesAddress = QUrl(address);
    m_notes->Close();
    if (address.isEmpty())
        return;
    m_notes->HTTPProxyAddress.clear();
    m_notes->HTTPProxyPort = 0;
    UpdaterEngine::SetSocketProxy(m_notes, address);
    m_notes->Get(address);
}

bool UpdateWindow::notesPending() const
{
    return m_notes->isBusy() || m_reader->reading() || web->building();
}

bool UpdateWindow::isDownloading() const
{
    return !m_closed && !CancelButton->isHidden();
}

void UpdateWindow::setQuitProgram(std::function<void()> quit)
{
    g_quitProgram = std::move(quit);
}

void UpdateWindow::LaterButton_Action()
{
    UpdaterEngine::setLastUpdateVersion(QString());
    sock->Close();
    close();
}

void UpdateWindow::SkipButton_Action()
{
    sock->Close();
    close();
}

void UpdateWindow::CancelButton_Action()
{
    sock->Close();
    discardInstaller();
    close();
}

void UpdateWindow::leaveFailedDownload()
{
    // Nothing runs any more once a download has failed and said so: the window goes as Cancel takes it.
    if (isDownloading())
        CancelButton_Action();
}

void UpdateWindow::failDownload(const QString& text)
{
    message(text);
    leaveFailedDownload();
}

void UpdateWindow::EnableCancelButtonTimer_Action()
{
    CancelButton->setEnabled(true);
    if (bar->hasFocus())
        CancelButton->setFocus(Qt::OtherFocusReason);
}

void UpdateWindow::closeEvent(QCloseEvent* event)
{
    // The close box ends a download like Cancel: nothing arrives or opens once the window is gone.
    m_closed = true;
    sock->Close();
    discardInstaller();
    m_notes->Close();
    m_reader->cancel();
    web->clearNotes();
    EnableCancelButtonTimer->stop();
    QWidget::closeEvent(event);
}

void UpdateWindow::keyPressEvent(QKeyEvent* event)
{
    const auto press = [](QPushButton* button) {
        if (!button->isVisible() || !button->isEnabled())
            return false;
        button->click();
        return true;
    };
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (press(InstallButton))
            return;
        break;
    case Qt::Key_Escape:
        // Later and Cancel both answer Escape; only one of them is ever shown. A Cancel that is not
        // usable yet keeps the key too, so that it does not close the window in its place.
        if (press(LaterButton) || press(CancelButton) || CancelButton->isVisible())
            return;
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

// ---- The download ----

void UpdateWindow::InstallButton_Action()
{
    // However the download was started (the button, Return from the notes, a reader's press), the focus
    // goes where the download is heard: it waits on the progress bar until Cancel takes it, so the
    // buttons that hide never hand it on to each other in turn.
    bar->show();
    bar->setFocus(Qt::OtherFocusReason);
    InstallButton->setEnabled(false);
    InstallButton->setText(kDownloadingDots());
    InstallButton->hide();
    LaterButton->hide();
    SkipButton->hide();
    bar->show();
    CancelButton->setEnabled(false);
    CancelButton->show();
    EnableCancelButtonTimer->start();
    UpdaterEngine::SetSocketProxy(sock, DownloadURL);
    discardInstaller();
    // The installer goes to its file as it arrives; a body longer than announced stops at once.
    sock->setStreaming(true);
    sock->setMaximumBodyLength(qMax(0, DownloadLength));
    sock->setKnownLength(DownloadLength);
    sock->Get(DownloadURL);
}

void UpdateWindow::sock_ReceiveProgress(qint64 bytesReceived, qint64 totalBytes)
{
    if (m_closed)
        return;
    if (totalBytes <= 0) {
        bar->setRange(0, 0); // no size announced: a busy bar
        return;
    }
    bar->setRange(0, 100);
    bar->setValue(int(qBound(0.0, 100.0 * double(bytesReceived) / double(totalBytes), 100.0)));
}

void UpdateWindow::sock_DataReceived(int httpStatus, const QByteArray& data)
{
    // Only a success answer's body is the installer; a redirect's or an error page's is never written.
    if (m_closed || httpStatus < 200 || httpStatus > 299)
        return;
    m_installerBytes += data.size();
    if (!m_installerTried) {
        m_installerTried = true;
        // The extension of the download's own name, so that the desktop knows what to open it with.
        QString extension = QFileInfo(sock->currentUrl().fileName()).suffix();
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,16}$"));
        if (!plain.match(extension).hasMatch())
            extension = QStringLiteral("exe");
        for (int attempt = 0; attempt < 100 && m_installerFd < 0; ++attempt) {
            m_installerPath = FindTempFile(extension);
            if (m_installerPath.isEmpty())
                break;
            // Exclusively: never over a file (or a link) that someone else put there; readable by the user alone.
            m_installerFd = ::open(QFile::encodeName(m_installerPath).constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (m_installerFd < 0 && errno != EEXIST)
                break;
        }
        if (m_installerFd < 0)
            m_installerPath.clear();
    }
    // The first write that fails ends the transfer: nothing more is read for a file that cannot hold it.
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n = m_installerFd >= 0 ? ::write(m_installerFd, data.constData() + done, size_t(data.size() - done)) : -1;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            installerWriteFailed();
            return;
        }
        done += n;
    }
}

void UpdateWindow::installerWriteFailed()
{
    sock->Close();
    discardInstaller();
    // The message box waits for the event loop: this runs inside the transfer's delivery.
    QTimer::singleShot(0, this, [this] {
        if (m_closed)
            return;
        UpdaterEngine::setLastUpdateVersion(QString());
        failDownload(kFailedToWriteUpdater());
    });
}

void UpdateWindow::discardInstaller()
{
    if (m_installerFd >= 0)
        ::close(m_installerFd);
    if (!m_installerPath.isEmpty())
        QFile::remove(m_installerPath);
    m_installerFd = -1;
    m_installerPath.clear();
    m_installerTried = false;
    m_installerBytes = 0;
}

void UpdateWindow::sock_PageReceived(const QString& /*url*/, int httpStatus, const InternetHeaders& headers,
                                     const QByteArray& /*content*/)
{
    if (m_closed)
        return;
    if (httpStatus >= 300 && httpStatus <= 399) {
        discardInstaller();
        ++RedirectCount;
        if (RedirectCount >= 5) {
            UpdaterEngine::DisplayError(QStringLiteral("Too many redirects on download."));
            leaveFailedDownload();
            return;
        }
        const QString location = headers.Value(QStringLiteral("Location"));
        if (!location.isEmpty()) {
            sock->FollowRedirect(location);
            return;
        }
        UpdaterEngine::DisplayError(QStringLiteral("No new location in redirect."));
        leaveFailedDownload();
        return;
    }
    SockPageReceived(httpStatus);
}

void UpdateWindow::sock_Error(int code, const QString& text)
{
    SockError(code, text);
}

QString UpdateWindow::errorCodeText(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral(": No error.");
    case 100:
        return QStringLiteral(": There was an error opening and initializing the drivers.");
    case 102:
        return QStringLiteral(": This code means that you lost your connection.");
    case 103:
        return QStringLiteral(": Unable to resolve the address that was specified.");
    case 107:
        return QStringLiteral(": This error means that the port you specified is invalid.");
    case 108:
        return QStringLiteral(": This error indicates that your application has run out of memory.");
    default:
        return QString();
    }
}

void UpdateWindow::SockError(int code, const QString& text)
{
    if (m_closed)
        return;
    discardInstaller();
    UpdaterEngine::setLastUpdateVersion(QString());
    QString first = kNetworkError();
    const int at = first.indexOf(QLatin1Char('%'));
    if (at >= 0)
        first.replace(at, 1, text);
    failDownload(first + QStringLiteral("\n\n") + QString::number(code) + errorCodeText(code));
}

void UpdateWindow::SockPageReceived(int httpStatus)
{
    // An error page, an empty answer or one cut off past the announced size is never opened as an installer.
    if (httpStatus < 200 || httpStatus > 299 || sock->bodyCutOff() || m_installerBytes == 0
        || m_installerBytes != DownloadLength) {
        discardInstaller();
        failDownload(kFailedToDownloadFile());
        return;
    }
    if (!DownloadCheckSum.isEmpty()) {
        const QString digest = QString::fromLatin1(sock->bodyDigest().toHex());
        if (digest.compare(DownloadCheckSum, Qt::CaseInsensitive) != 0) {
            discardInstaller();
            failDownload(kFailedToDownloadFile2());
            return;
        }
    }
    const int fd = std::exchange(m_installerFd, -1);
    const bool written = fd >= 0 && ::close(fd) == 0;
    if (!written) {
        if (fd >= 0)
            ::close(fd);
        discardInstaller();
        UpdaterEngine::setLastUpdateVersion(QString());
        failDownload(kFailedToWriteUpdater());
        return;
    }
    // The file is complete: from here on it stays, as a launch failure leaves it for the user.
    const QString path = std::exchange(m_installerPath, QString());
    discardInstaller();

    int error = 0;
    if (!DesktopOpener::open(QUrl::fromLocalFile(path), &error)) {
        ErrorOutput::say(QStringLiteral("cannot start the updater, %1; the downloaded installer is %2")
                             .arg(DesktopOpener::cause(error), path));
        QString text = kFailedToLaunchUpdater();
        const int at = text.indexOf(QLatin1Char('%'));
        if (at >= 0)
            text.replace(at, 1, QString::number(error));
        failDownload(text);
        return;
    }
    // As when the user quits: a window that refuses to close must not keep the program beside its installer.
    if (g_quitProgram)
        g_quitProgram();
    else
        QCoreApplication::quit();
}

QString UpdateWindow::FindTempFile(const QString& extension) const
{
    // Qt answers an empty path for a temporary folder that does not exist: never fall back to the
    // working folder.
    const QString temporary = QDir::tempPath();
    if (temporary.isEmpty() || !QFileInfo(temporary).isDir())
        return QString();
    const QDir folder(temporary);
    const auto taken = [](const QString& path) {
        struct stat info;
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
    };
    for (int count = 0; count < 10000; ++count) {
        const QString name = QStringLiteral("install") + (count ? QString::number(count) : QString())
                             + QLatin1Char('.') + extension;
        const QString path = folder.filePath(name);
        if (!taken(path))
            return path;
    }
    return QString();
}

void UpdateWindow::message(const QString& text)
{
    // Transient for this window, which shows it, not for whatever window happens to be active.
    QMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    MessageDialog::run(box);
}
