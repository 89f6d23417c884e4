#pragma once
#include <QString>
#include <functional>

class QObject;

// Host-name lookup that never blocks the event loop: the answer arrives later as an event. Tests put in
// a resolver of their own (a name that answers late or never) in place of the system's.
namespace HostLookup {

// address: the first address of the host, empty when the name does not resolve.
using Answer = std::function<void(const QString& address)>;
using Resolver = std::function<void(const QString& host, QObject* context, Answer answer)>;

// Looks the host up; answer runs on the event loop unless context is gone by then.
void lookup(const QString& host, QObject* context, Answer answer);
// An empty resolver brings back the system's.
void setResolver(Resolver resolver);

} // namespace HostLookup
