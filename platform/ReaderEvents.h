#pragma once

class QAccessibleInterface;

// What a screen reader is told on the accessibility bus where Qt's bridge says too little. Sent on the
// bridge's own connection, so that it comes in order with the bridge's events.
namespace ReaderEvents {

// A child come to its parent at that index, or about to go from there (children-changed). Qt's bridge
// gives the parent's count for a child come and -1 for one gone, so a reader cannot tell which row it
// was. False where the bridge's connection is not there (no reader listens, or a Qt that names it
// otherwise): the caller then says it as Qt's event.
bool childrenChanged(QAccessibleInterface* parent, QAccessibleInterface* child, int index, bool added);

} // namespace ReaderEvents
