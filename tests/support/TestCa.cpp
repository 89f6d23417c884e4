/*
 * Builds a throwaway certificate authority and a server certificate it signs, once per test
 * process, by running the openssl command three times in a temporary folder and reading the files
 * back. The constructor keeps the CA certificate and builds a server TLS configuration from the
 * signed certificate and its key. It then adds the CA to Qt's default configuration and to
 * HTTPSocket. If any step fails, m_ca stays null, and isValid() reports that.
 */
#include "support/TestCa.h"
#include "platform/HTTPSocket.h"

#include <QFile>
#include <QProcess>
#include <QSslKey>

namespace {
// The command counts as done only if it exits normally with code 0 within 30 seconds; a program
// that cannot start also makes waitForFinished return false.
bool openssl(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// An unreadable file gives empty bytes, which fromData turns into an empty list and QSslKey into a
// null key, so the checks below catch it.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TestCa& TestCa::instance()
{
    // A function-local static is built on the first call only, so the openssl runs and the changes
    // to process-wide trust happen once per process.
    static TestCa ca;
    return ca;
}

TestCa::TestCa()
{
    const QString dir = m_dir.path();
    {
        QFile ext(dir + QStringLiteral("/server.ext"));
        if (ext.open(QIODevice::WriteOnly))
            ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
    }
    // The order is required: the third command signs server.csr with ca.key and ca.pem, so both
    // must exist first, and && stops at the first failure.
    const bool made =
        openssl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
                      "-subj", "/CN=Restolo Test CA"})
        && openssl(dir, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
                         "/CN=127.0.0.1"})
        && openssl(dir, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                         "-out", "server.pem", "-days", "2", "-extfile", "server.ext"});
    if (!made)
        return;
    const QList<QSslCertificate> ca = QSslCertificate::fromData(fileBytes(dir + QStringLiteral("/ca.pem")));
    const QList<QSslCertificate> server = QSslCertificate::fromData(fileBytes(dir + QStringLiteral("/server.pem")));
    const QSslKey key(fileBytes(dir + QStringLiteral("/server.key")), QSsl::Rsa);
    if (ca.isEmpty() || server.isEmpty() || key.isNull())
        return;
    m_ca = ca.first();
    m_server = QSslConfiguration::defaultConfiguration();
    m_server.setLocalCertificate(server.first());
    m_server.setPrivateKey(key);
    // The server asks its clients for no certificate of their own.
    m_server.setPeerVerifyMode(QSslSocket::VerifyNone);

    QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
    trusted.addCaCertificate(m_ca);
    // This replaces the process-wide default, so only sockets configured from now on trust the CA.
    QSslConfiguration::setDefaultConfiguration(trusted);
    HTTPSocket::trustAuthorities(m_ca.toPem());
}

QSslConfiguration TestCa::serverConfiguration() const
{
    return m_server;
}
