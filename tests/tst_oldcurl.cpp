// A libcurl older than the program needs is not used: a transfer fails at once, and standard error
// and the failure's text (what the windows show) say the same: which version was found, which is needed.
#include "platform/HTTPSocket.h"
#include "support/StderrCapture.h"

#include <QSignalSpy>
#include <QtTest>
#include <dlfcn.h>

class OldCurlTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Loaded before the program looks for libcurl: its load by that name finds this one.
        const QByteArray fake = QFile::encodeName(QCoreApplication::applicationDirPath())
            + "/test-fixtures/oldcurl/libcurl.so.4";
        QVERIFY2(::dlopen(fake.constData(), RTLD_NOW | RTLD_LOCAL), ::dlerror());
    }
    void anOlderLibcurlIsNamedAndNotUsed()
    {
        StderrCapture stderrText;
        HTTPSocket socket;
        QSignalSpy failed(&socket, &HTTPSocket::Error);
        socket.Get(QStringLiteral("http://127.0.0.1:9/feed.xml"));
        QTRY_COMPARE(failed.size(), 1);
        const QString said = QStringLiteral("The network library (libcurl 7.86.0) is older than %1, which this "
                                            "program needs").arg(QLatin1String(RESTOLO_LIBCURL_MINIMUM));
        QCOMPARE(failed.first().at(0).toInt(), int(HTTPSocket::NoDrivers));
        QCOMPARE(failed.first().at(1).toString(), said);
        QCOMPARE(stderrText.text(), "zoka-restolo: " + said.toUtf8() + "; no transfers.\n");
    }
};

QTEST_GUILESS_MAIN(OldCurlTest)
#include "tst_oldcurl.moc"
