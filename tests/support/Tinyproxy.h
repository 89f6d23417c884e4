#pragma once
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real tinyproxy forward proxy on 127.0.0.1 for one test, stopped when the object goes.
class Tinyproxy {
public:
    Tinyproxy();
    ~Tinyproxy();
    bool isRunning() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>", as the http_proxy variable holds it.
    QString address() const;
    // What tinyproxy logged so far (one line per connection and request).
    QString log() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};
