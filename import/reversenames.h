#pragma once
// Reverse names (PTR) of addresses, looked up off the window thread.
#include <QStringList>
#include <functional>
#include <memory>

class ReverseNames {
public:
    // The name of every address by index, empty when it has none or none
    // came in time. Called once, from the event loop, never from within
    // lookUp(); never after the object is gone.
    using Done = std::function<void(const QStringList &names)>;
    virtual ~ReverseNames() = default;
    virtual void lookUp(const QStringList &addresses, Done done) = 0;
};

// The system's resolver, through Qt's lookup threads. The lookups still out
// after `idleMs` without any answer are dropped.
std::unique_ptr<ReverseNames> makeSystemReverseNames(int idleMs = 3000);
