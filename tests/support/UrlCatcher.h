#pragma once
#include <QList>
#include <QObject>
#include <QUrl>

// Stands in for the desktop's browser while it lives: collects the http addresses the program opens.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher();
    ~UrlCatcher() override;
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};
