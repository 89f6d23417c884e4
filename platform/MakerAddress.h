#pragma once
#include <QString>
#include <QUrl>

// The base address of one of the maker's hosts: the environment variable's value when set (a host with
// an optional port, or a whole base address with its scheme), else the built-in host. Always HTTPS,
// except plain http to a loopback host, which tests use; an http address of any other host is taken
// as https.
namespace MakerAddress {

QUrl secureBase(const char* variable, const char* defaultHost);
QUrl secureBase(const QString& value);
// localhost, 127.0.0.0/8, ::1.
bool isLoopback(const QString& host);

} // namespace MakerAddress
