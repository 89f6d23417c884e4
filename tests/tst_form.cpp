// The service form's client on its own: the form on the wire, the outcome each answer gives, a request
// dropped without one, and the endpoint's address. Links core/ alone and runs without a widget
// application; the service center's own tests drive it through the window and its sheet.
#include "core/ZOKASenderSocket.h"
#include "platform/HTTPSocket.h"
#include "support/LocalWebServer.h"
#include "support/LoopWatch.h"
#include "support/ScaledTransferTimes.h"
#include "support/ScopedEnv.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

using Form = ZOKASenderSocket::Form;

namespace {
// The endpoint path that every route is served at, and that endpointUrl appends to whatever host
// the variable gives; any path in the variable is replaced by it.
const QString kPath = QStringLiteral("/cgi-bin/sender.cgi/sender/");
}

class FormTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs a form with its exact body. For example, the two blanks in "Jo  Ann" become
    // "++", so a decoder that splits on blanks would get the name wrong.
    void encoding_data()
    {
        QTest::addColumn<Form>("form");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("blanks as +") << Form{{"Name", "Jo  Ann"}} << QByteArray("Name=Jo++Ann");
        // '&' and '=' inside a value are escaped as %26 and %3D so they cannot split pairs; '%'
        // becomes %25 and a literal '+' becomes %2B, so it does not read as a blank.
        QTest::newRow("separators stay inside the value")
            << Form{{"a", "x&y=z"}, {"b", "100% + 1"}} << QByteArray("a=x%26y%3Dz&b=100%25+%2B+1");
        // The text is escaped byte by byte after UTF-8 encoding: Ö is the two bytes C3 96, the
        // emoji is four bytes, and the newline is %0A.
        QTest::newRow("UTF-8, line breaks") << Form{{"D", QString::fromUtf8("Ö\n😀")}}
                                            << QByteArray("D=%C3%96%0A%F0%9F%98%80");
        QTest::newRow("empty values and names") << Form{{"Steps", ""}, {"", "v"}} << QByteArray("Steps=&=v");
        QTest::newRow("unreserved as they are") << Form{{"k-_.~", "aZ09-_.~"}} << QByteArray("k-_.~=aZ09-_.~");
        QTest::newRow("no pairs") << Form{} << QByteArray();
    }
    // Encodes with the client and decodes with the test server's decoder, so the row's body is
    // checked and the round trip must give back the same pairs in the same order.
    void encoding()
    {
        QFETCH(Form, form);
        QFETCH(QByteArray, body);
        QCOMPARE(ZOKASenderSocket::encodeForm(form), body);
        QCOMPARE(LocalWebServer::decodeForm(body), form);
    }

    void theOutcomeFollowsTheStatus_data()
    {
        using M = LocalWebServer::Response;
        // With -1 the route still serves a 200 page, but the URL's port is swapped for one with no
        // listener, so nothing reaches the server.
        QTest::addColumn<int>("status"); // -1: nobody listens
        QTest::addColumn<bool>("endless");
        QTest::addColumn<bool>("delivered");
        // Holds a LocalWebServer::Response::Misbehaviour as an int; it is cast back in the test.
        QTest::addColumn<int>("how");
        QTest::addColumn<qint64>("silence"); // ms the server is silent halfway through its answer, unscaled
        QTest::newRow("200") << 200 << false << true << int(M::Plain) << qint64(0);
        QTest::newRow("204") << 204 << false << true << int(M::Plain) << qint64(0);
        QTest::newRow("302, not followed") << 302 << false << false << int(M::Plain) << qint64(0);
        QTest::newRow("404") << 404 << false << false << int(M::Plain) << qint64(0);
        QTest::newRow("500") << 500 << false << false << int(M::Plain) << qint64(0);
        QTest::newRow("connection refused") << -1 << false << false << int(M::Plain) << qint64(0);
        // An answer past the bound counts by its status.
        QTest::newRow("200 that never ends") << 200 << true << true << int(M::Plain) << qint64(0);
        QTest::newRow("500 that never ends") << 500 << true << false << int(M::Plain) << qint64(0);
        QTest::newRow("200 in well-formed chunks that never end") << 200 << false << true << int(M::EndlessChunks) << qint64(0);
        QTest::newRow("500 in one chunk that never ends") << 500 << false << false << int(M::EndlessChunk) << qint64(0);
        // No answer to read: a failed send.
        QTest::newRow("200, a header line that never ends") << 200 << false << false << int(M::EndlessHeaderLine) << qint64(0);
        QTest::newRow("200, header lines for ever") << 200 << false << false << int(M::EndlessHeaderLines) << qint64(0);
        // No time limit: the sheet has Cancel. A reply silent for longer than any transfer of the
        // program may take (watched at ScaledTransferTimes) still counts.
        QTest::newRow("200 after six minutes of silence") << 200 << false << true << int(M::Plain) << qint64(6 * 60 * 1000);
    }
    // Serves one configured answer, posts a fixed form and waits for exactly one outcome. It then
    // checks that the event loop was never blocked for long, what the server received, and that
    // the connection closed.
    void theOutcomeFollowsTheStatus()
    {
        QFETCH(int, status);
        QFETCH(bool, endless);
        QFETCH(bool, delivered);
        QFETCH(int, how);
        QFETCH(qint64, silence);
        const ScaledTransferTimes times;
        // Zero for every row but the last one. The last row's six minutes are scaled by
        // ScaledTransferTimes before they set both the server's pause and the wait.
        const int pause = int(ScaledTransferTimes::scaled(silence));
        LocalWebServer server;
        LocalWebServer::Response response = LocalWebServer::page("received", status < 0 ? 200 : status, "text/plain");
        response.neverEnd = endless;
        response.misbehaviour = LocalWebServer::Response::Misbehaviour(how);
        // Splitting the answer into two pieces with a pause between them puts the silence between
        // the head plus half the body and the rest.
        if (pause) {
            // The head and half the body, the silence, then the rest.
            response.pieces = 2;
            response.pieceInterval = pause;
        }
        server.route(kPath, response);
        QUrl url(server.url(kPath));
        if (status < 0) {
            // A port that was just free and has nobody listening now.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            url.setPort(probe.serverPort());
        }

        ZOKASenderSocket socket;
        QSignalSpy outcome(&socket, &ZOKASenderSocket::outcome);
        // The value "a & b" makes the request body need escaping. The server decodes the body back
        // and compares it with this form below.
        const Form form = {{"Key", "k"}, {"Discription", "a & b"}};
        socket.SetFormData(form);
        // No proxy: the form goes straight to its host.
        QVERIFY(socket.transfer()->HTTPProxyAddress.isEmpty());
        // Records the longest single event-loop step while the transfer runs. Even endless answers
        // and header floods must leave the loop responsive, within stepBoundMs.
        LoopWatch watch;
        socket.Post(url);
        QVERIFY(socket.isSending());
        // A 10 s base plus the scaled silence, so the silent row still has its whole pause to
        // finish.
        const int waitMs = 10000 + pause;
        QTRY_COMPARE_WITH_TIMEOUT(outcome.size(), 1, waitMs);
        QVERIFY2(watch.longestStep() < stepBoundMs(), qPrintable(QString::number(watch.longestStep())));
        QCOMPARE(outcome.first().value(0).toBool(), delivered);
        QVERIFY(!socket.isSending());
        // Only rows that reached a server have a received request to inspect.
        if (status >= 0) {
            QCOMPARE(server.received.size(), 1);
            QCOMPARE(server.received.first().method, QByteArray("POST"));
            QCOMPARE(server.received.first().contentType, QByteArray("application/x-www-form-urlencoded"));
            QCOMPARE(LocalWebServer::decodeForm(server.received.first().body), form);
            // The connection must close after the outcome, even for answers that never end.
            QTRY_COMPARE(server.openConnections(), 0);
        }
        // The extra 100 ms catches a second outcome that might come from a late read or close.
        QTest::qWait(100);
        QCOMPARE(outcome.size(), 1);
    }

    // A request ended by Disconnect, or by the next Post, closes its connection and never has an outcome.
    void aDroppedRequestHasNoOutcome_data()
    {
        QTest::addColumn<bool>("byNextPost");
        QTest::newRow("Disconnect") << false;
        QTest::newRow("the next Post") << true;
    }
    // The hanging route keeps the first request open. Waiting until the server has it makes the
    // drop happen mid-request. In the next-Post case, the single true outcome belongs to the
    // answered /answered request, not the dropped one.
    void aDroppedRequestHasNoOutcome()
    {
        QFETCH(bool, byNextPost);
        LocalWebServer server;
        server.route(kPath, LocalWebServer::hanging());
        server.route(QStringLiteral("/answered"), LocalWebServer::page("ok", 200, "text/plain"));
        ZOKASenderSocket socket;
        QSignalSpy outcome(&socket, &ZOKASenderSocket::outcome);
        socket.SetFormData({{"Key", "k"}});
        socket.Post(QUrl(server.url(kPath)));
        QTRY_COMPARE_WITH_TIMEOUT(server.received.size(), 1, 10000);
        if (byNextPost)
            socket.Post(QUrl(server.url(QStringLiteral("/answered"))));
        else
            socket.Disconnect();
        QTRY_COMPARE_WITH_TIMEOUT(server.droppedByClient, 1, 5000);
        if (byNextPost) {
            QTRY_COMPARE_WITH_TIMEOUT(outcome.size(), 1, 10000);
            QCOMPARE(outcome.first().value(0).toBool(), true);
        }
        // Leaves time for a late outcome from the dropped request to show up as an extra count.
        QTest::qWait(300);
        QCOMPARE(outcome.size(), byNextPost ? 1 : 0);
        QVERIFY(!socket.isSending());
    }

    void endpointAddress_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("address");
        // An empty variable is passed on as a null QString, and the built-in host then applies.
        QTest::newRow("built-in host") << "" << "https://service.zoka-software.com" + kPath;
        QTest::newRow("host and port") << "forms.example.org:8443" << "https://forms.example.org:8443" + kPath;
        QTest::newRow("https base") << "https://forms.example.org" << "https://forms.example.org" + kPath;
        QTest::newRow("plain http elsewhere is made https") << "http://forms.example.org:8080"
                                                            << "https://forms.example.org:8080" + kPath;
        QTest::newRow("plain http to 127.0.0.1") << "http://127.0.0.1:8080" << "http://127.0.0.1:8080" + kPath;
        QTest::newRow("plain http to localhost") << "http://localhost" << "http://localhost" + kPath;
        QTest::newRow("plain http to ::1") << "http://[::1]:9000" << "http://[::1]:9000" + kPath;
        QTest::newRow("plain http to another IP address is made https") << "http://10.0.0.1:8080"
                                                                         << "https://10.0.0.1:8080" + kPath;
        QTest::newRow("a path given is not used") << "https://forms.example.org/other/"
                                                  << "https://forms.example.org" + kPath;
    }
    void endpointAddress()
    {
        QFETCH(QString, variable);
        QFETCH(QString, address);
        // The test relies on endpointUrl reading RESTOLO_SERVICE_HOST at the moment of the call,
        // while host is still in scope.
        ScopedEnv host("RESTOLO_SERVICE_HOST", variable.isEmpty() ? QString() : variable);
        QCOMPARE(ZOKASenderSocket::endpointUrl().toString(), address);
    }
};

QTEST_GUILESS_MAIN(FormTest)
#include "tst_form.moc"
