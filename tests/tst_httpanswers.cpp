// What the HTTP client promises about an answer, against this test's own servers on 127.0.0.1: a
// certificate from an authority nobody trusts ends in an error with no page, the last progress report
// of a whole body carries its full length, the headers of one answer are bounded at their figure, and
// an interim answer's headers stay out of the final answer's.
#include "platform/HTTPSocket.h"

#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Answers every connection with the same bytes once its request head has come, then closes it; over
// TLS with the given configuration, when there is one.
class RawServer {
public:
    explicit RawServer(const QByteArray& answer, const QSslConfiguration* tls = nullptr)
    {
        if (tls) {
            auto* server = new QSslServer;
            server->setSslConfiguration(*tls);
            // A handshake that fails never makes a connection pending.
            QObject::connect(server, &QSslServer::startedEncryptionHandshake, server, [this] { ++handshakes; });
            m_server.reset(server);
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this, answer] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, answer] {
                    request += socket->readAll();
                    if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    ++answered;
                    socket->write(answer);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server->listen(QHostAddress::LocalHost);
    }
    QString url(const QString& scheme) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/page").arg(scheme).arg(m_server->serverPort());
    }
    int connections = 0;
    int handshakes = 0;
    int answered = 0;
    QByteArray request;

private:
    std::unique_ptr<QTcpServer> m_server;
};

QByteArray answerWithHeaders(const QByteArray& headers, const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

// What one request on a fresh socket ended in.
struct Outcome {
    struct Page {
        int status;
        InternetHeaders headers;
        QByteArray body;
    };
    explicit Outcome(HTTPSocket& socket)
    {
        QObject::connect(&socket, &HTTPSocket::PageReceived, &socket,
                         [this](const QString&, int status, const InternetHeaders& headers, const QByteArray& body) {
                             pages.append({status, headers, body});
                         });
        QObject::connect(&socket, &HTTPSocket::Error, &socket, [this](int code, const QString&) { errors.append(code); });
        QObject::connect(&socket, &HTTPSocket::ReceiveProgress, &socket,
                         [this](qint64 received, qint64 total) { progress.append({received, total}); });
    }
    bool wait() { return QTest::qWaitFor([this] { return pages.size() + errors.size() > 0; }, 20000); }
    QList<Page> pages;
    QList<int> errors;
    QList<QPair<qint64, qint64>> progress;
};

bool openssl(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
} // namespace

class HttpAnswersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A certificate for 127.0.0.1 that signs itself, so that only the chain of trust is wrong: the
    // transfer ends in an error once the handshake fails, and nothing of the page comes up.
    void aCertificateFromAnAuthorityNobodyTrustsGivesNoPage()
    {
        QTemporaryDir folder;
        QVERIFY(openssl(folder.path(), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out",
                                        "cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                        "subjectAltName=IP:127.0.0.1,DNS:localhost"}));
        QFile cert(folder.filePath("cert.pem"));
        QFile key(folder.filePath("key.pem"));
        QVERIFY(cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(cert.readAll()));
        tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        RawServer server(answerWithHeaders("Content-Type: text/plain\r\n", "secret page"), &tls);

        HTTPSocket socket;
        Outcome outcome(socket);
        socket.Get(server.url("https"));
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.pages.size(), 0);
        QCOMPARE(outcome.errors.size(), 1);
        QCOMPARE(server.handshakes, 1);
        QCOMPARE(server.answered, 0);
    }

    // The last report of a whole body counts all of it, announced or not, however the reports between
    // were spaced.
    void theLastProgressReportCountsTheWholeBody_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::newRow("length announced") << true;
        QTest::newRow("length not announced") << false;
    }
    void theLastProgressReportCountsTheWholeBody()
    {
        QFETCH(bool, announced);
        const QByteArray body(300 * 1000, 'p');
        const QByteArray answer = announced ? answerWithHeaders(QByteArray(), body)
                                            : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
        RawServer server(answer);
        HTTPSocket socket;
        Outcome outcome(socket);
        socket.Get(server.url("http"));
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.pages.size(), 1);
        QCOMPARE(outcome.pages.first().body.size(), body.size());
        QVERIFY(!outcome.progress.isEmpty());
        QCOMPARE(outcome.progress.last().first, qint64(body.size()));
        QCOMPARE(outcome.progress.last().second, announced ? qint64(body.size()) : qint64(-1));
    }

    // The headers of one answer, all lines together from the status line to the blank line, at most
    // 64 KiB: up to exactly that an answer, a byte more an error with no page (curl's own bound lies
    // far beyond).
    void theHeadersAreBoundedAtTheirFigure_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("answered");
        QTest::newRow("60 KiB") << 60 * 1024 << true;
        QTest::newRow("exactly 64 KiB") << 64 * 1024 << true;
        QTest::newRow("64 KiB and a byte") << 64 * 1024 + 1 << false;
        QTest::newRow("66 KiB") << 66 * 1024 << false;
    }
    void theHeadersAreBoundedAtTheirFigure()
    {
        QFETCH(int, size);
        QFETCH(bool, answered);
        // Filler lines of about a kilobyte, then one that makes the head exactly size bytes.
        const qsizetype bare = answerWithHeaders(QByteArray(), QByteArray()).size();
        QByteArray headers;
        for (int i = 0; size - bare - headers.size() > 2000; ++i)
            headers += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(1000, 'h') + "\r\n";
        const QByteArray last = "X-Last: ";
        headers += last + QByteArray(size - bare - headers.size() - last.size() - 2, 'h') + "\r\n";
        const QByteArray answer = answerWithHeaders(headers, "body");
        QCOMPARE(answer.indexOf("\r\n\r\n") + 4, qsizetype(size));
        RawServer server(answer);
        HTTPSocket socket;
        Outcome outcome(socket);
        socket.Get(server.url("http"));
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.pages.size(), answered ? 1 : 0);
        QCOMPARE(outcome.errors.size(), answered ? 0 : 1);
        if (answered)
            QCOMPARE(outcome.pages.first().body, QByteArray("body"));
        else
            QCOMPARE(outcome.errors.first(), int(HTTPSocket::LostConnection));
    }

    // An early-hints answer before the real one: its headers are not the page's.
    void anInterimAnswersHeadersStayOutOfTheFinalOnes()
    {
        RawServer server("HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\nX-Early: yes\r\n\r\n"
                         + answerWithHeaders("Content-Type: text/plain\r\nX-Final: yes\r\n", "page"));
        HTTPSocket socket;
        Outcome outcome(socket);
        socket.Get(server.url("http"));
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.pages.size(), 1);
        const Outcome::Page page = outcome.pages.first();
        QCOMPARE(page.status, 200);
        QCOMPARE(page.headers.Value(QStringLiteral("X-Final")), QStringLiteral("yes"));
        QCOMPARE(page.headers.Value(QStringLiteral("X-Early")), QString());
        QCOMPARE(page.headers.Value(QStringLiteral("Link")), QString());
        QCOMPARE(page.body, QByteArray("page"));
    }
};

QTEST_MAIN(HttpAnswersTest)
#include "tst_httpanswers.moc"
