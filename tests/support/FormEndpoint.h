#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A real HTTP server on 127.0.0.1 that stands in for the service's form endpoint. It records every
// request exactly as it came (method, path, headers, body bytes) and answers with the status it is
// given, or never answers (hang) until the client goes away.
class FormEndpoint : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray contentType;
        QByteArray body;
    };

    FormEndpoint();
    ~FormEndpoint() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>", the form of RESTOLO_SERVICE_HOST that points the program here.
    QString baseAddress() const;

    // 0 hangs: the request is read and recorded, but no answer is sent.
    int status = 200;
    QList<Request> requests;
    // Connections the client closed while waiting for an answer.
    int droppedByClient = 0;

    // Decodes an application/x-www-form-urlencoded body into its pairs, in order.
    static QList<QPair<QString, QString>> decodeForm(const QByteArray& body);

Q_SIGNALS:
    void requestRecorded();

private:
    void read(QTcpSocket* socket);

    QTcpServer* m_server = nullptr;
};
