#pragma once
#include "update/ReleaseNotesView.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

class HTTPSocket;
class InternetHeaders;
class NotesReader;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The update window's texts: each looks up "UpdateWindow.<name>" and falls back to its English default.
#define RESTOLO_UPDATEWINDOW_TEXTS(X) \
    X(kUpdateWindowTitle, "Software Update") \
    X(kNewUpdateAvailable, "A new version of % is available!") \
    X(kXIsAvailable, "%1 %2 is now available\u2014you have %3. Would you like to download it now?") \
    X(kReleaseNotesLabel, "Release notes:") \
    X(kNotesNotShown, "These release notes cannot be shown.") \
    X(kNotesCut, "The rest of these release notes is not shown.") \
    X(kInstallUpdate, "Install Update") \
    X(kRemindMeLater, "Remind Me Later") \
    X(kSkipThisVersion, "Skip This Version") \
    X(kCancel, "Cancel") \
    X(kDownloadingDots, "Downloading...") \
    X(kFailedToDownloadFile, "Failed to download file. We got less bytes than we should.") \
    X(kFailedToDownloadFile2, "Failed to download file. The file does not match the checksum.") \
    X(kFailedToWriteUpdater, "Failed to write the updater to disc. No update was installed. ") \
    X(kFailedToLaunchUpdater, "Failed to launch the updater. Error %") \
    X(kNetworkError, "Download failed with a network error: %")

// Offers a newer version with its release notes; Install downloads the installer, checks its length
// and digest, writes it to a new file in the temporary folder, opens it with the desktop and quits.
class UpdateWindow : public QWidget {
    Q_OBJECT
public:
    // The one update window, built hidden when there is none.
    static UpdateWindow* instance();
    // The open update window, or nullptr; never builds one.
    static UpdateWindow* existing();

    QString DownloadURL;
    qint32 DownloadLength = 0;
    QString DownloadCheckSum;
    qint32 RedirectCount = 0;

    QLabel* Info2 = nullptr;
    ReleaseNotesView* web = nullptr;
    QPushButton* InstallButton = nullptr;
    HTTPSocket* sock = nullptr;
    QProgressBar* bar = nullptr;
    QPushButton* LaterButton = nullptr;
    QPushButton* SkipButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QLabel* ReleaseNotesLabel = nullptr;
    QLabel* Info1 = nullptr;
    QTimer* EnableCancelButtonTimer = nullptr;

    void Init(const QString& version, const QString& notesURL, const QString& url, qint32 length, const QString& md5,
              const QString& appname);

    void InstallButton_Action();
    void sock_Error(int code, const QString& text);
    void sock_PageReceived(const QString& url, int httpStatus, const InternetHeaders& headers, const QByteArray& content);
    void sock_ReceiveProgress(qint64 bytesReceived, qint64 totalBytes);
    void sock_DataReceived(int httpStatus, const QByteArray& data);
    void LaterButton_Action();
    void SkipButton_Action();
    void CancelButton_Action();
    void EnableCancelButtonTimer_Action();

    // Whether the installer is being downloaded: Install was pressed and the window is still open.
    bool isDownloading() const;

    // How the program quits once the installer is open: the Quit command's way out, set by the
    // application (without one, a plain quit).
    static void setQuitProgram(std::function<void()> quit);

    // What the release notes may bring: past it, what came up to it is shown. A real notes page is a
    // few kilobytes; the view's laid-out text costs about nine times its size.
    static constexpr qint64 kNotesLimit = 1024 * 1024;
    // A notes transfer that receives nothing for this long ends, and so does one still running after
    // kNotesDeadline, whatever trickles in.
    static constexpr int kNotesIdleTimeout = 60 * 1000;
    static constexpr int kNotesDeadline = 5 * 60 * 1000;
    // An installer transfer that receives nothing for this long ends with the network-error message.
    static constexpr int kInstallerIdleTimeout = 60 * 1000;
    // The socket that loads the release notes.
    HTTPSocket* notesSocket() const { return m_notes; }

    // Whether release notes are on their way to the view: coming, being read or built.
    bool notesPending() const;

    // The release-notes address of the offer shown.
    QString notesAddress() const { return m_notesAddress.toString(); }

    // The text after an error code in the network-error message (": No error." ...), empty for others.
    static QString errorCodeText(int code);

#define RESTOLO_DECLARE_TEXT(name, english) static QString name();
    RESTOLO_UPDATEWINDOW_TEXTS(RESTOLO_DECLARE_TEXT)
#undef RESTOLO_DECLARE_TEXT

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    UpdateWindow();
    ~UpdateWindow() override;
    void loadReleaseNotes(const QString& address);
    void SockError(int code, const QString& text);
    void SockPageReceived(int httpStatus);
    // Removes the installer file of a download that did not come through.
    void discardInstaller();
    // The installer file could not be made or written: the transfer stops at once.
    void installerWriteFailed();
    // After a failed download's message: the way Cancel goes.
    void leaveFailedDownload();
    // The message of a failed download, then that way.
    void failDownload(const QString& text);
    // The installer file, not yet existing: "install", the smallest free number, the extension.
    QString FindTempFile(const QString& extension) const;
    void message(const QString& text);

    enum Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };
    void anchor(QWidget* control, const QRect& frame, int anchors);
    struct Anchored {
        QWidget* control;
        QRect frame;
        int anchors;
    };
    QList<Anchored> m_anchored;
    // Room for the offer line as it wraps at the desktop's font: what lies below moves down.
    void fitOffer();
    int m_offerExtra = 0;
    HTTPSocket* m_notes = nullptr;
    // Reads the notes away from the program; what they come to goes to the view.
    NotesReader* m_reader = nullptr;
    QUrl m_notesAddress;
    int m_notesRedirects = 0;
    bool m_closed = false;

    // The installer as it arrives: its file (opened exclusively), its digest and its length so far.
    int m_installerFd = -1;
    QString m_installerPath;
    bool m_installerTried = false;
    qint64 m_installerBytes = 0;
};
