#pragma once
#include <QString>
#include <QUrl>

// The base address of one of the maker's hosts: the environment variable's value when set, else the
// built-in one. One rule reads every such value: a host with an optional port means https; a whole
// base address keeps its scheme (http or https). Only scheme, host and port are kept.
namespace MakerAddress {

// The value read by the rule; empty when it names no host, or a scheme other than http and https.
QUrl base(const QString& value);
QUrl base(const char* variable, const char* builtIn);
// The same for what is fetched or sent: always https, except plain http to a loopback host, which
// tests use; an http address of any other host is taken as https.
QUrl secureBase(const char* variable, const char* builtIn);
QUrl secureBase(const QString& value);
// localhost, 127.0.0.0/8, ::1.
bool isLoopback(const QString& host);

} // namespace MakerAddress
