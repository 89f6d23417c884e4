#pragma once
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

// A certificate authority made for this test run with openssl, and a server certificate for
// 127.0.0.1 and localhost that it signed. instance() also makes this process trust the CA (and
// nothing about the program's own certificate checks changes).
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
