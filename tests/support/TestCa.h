#pragma once
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

// A certificate authority made for this test run with openssl, and a server certificate for
// 127.0.0.1 and localhost that it signed. instance() hands the CA to HTTPSocket, whose transfers then
// trust it besides the system's, and to Qt's default TLS configuration for the test's own clients.
class TestCa {
public:
    static TestCa& instance();
    QSslConfiguration serverConfiguration() const;
    QSslCertificate caCertificate() const { return m_ca; }
    bool isValid() const { return !m_ca.isNull(); }

private:
    TestCa();
    QTemporaryDir m_dir;
    QSslCertificate m_ca;
    QSslConfiguration m_server;
};
