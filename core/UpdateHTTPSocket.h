#pragma once
#include "platform/HTTPSocket.h"

// The feed request of one own check. It follows redirects itself, at most four per check, and hands
// the final answer to the feed reader.
class UpdateHTTPSocket : public HTTPSocket {
    Q_OBJECT
public:
    explicit UpdateHTTPSocket(QObject* parent = nullptr);

    qint32 RedirectCount = 0;

    void Event_PageReceived(const QString& url, int status, const InternetHeaders& headers, const QByteArray& body);
};
