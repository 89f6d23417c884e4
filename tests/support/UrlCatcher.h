#pragma once
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Stands in for the desktop's browser while it lives: collects the addresses the program opens
// (http by default, or the schemes given: "file" for files opened with the desktop).
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher();
    // refuse: a desktop that cannot open anything of these schemes (DesktopOpener::open answers false).
    explicit UrlCatcher(const QStringList& schemes, bool refuse = false);
    ~UrlCatcher() override;
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }

private:
    QStringList m_schemes;
};
