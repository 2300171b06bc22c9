#pragma once
// Reference-counted access to the one Remna extension of the process.
//
// Exclusive users (configuration, sink destruction) are serialised by a mutex and load the
// extension when nobody holds it, and unload it when the last holder lets go. Senders take no
// lock: they announce themselves in the `uselock` count of the current `epoch`; the unloading
// holder first clears `remnaExt`, then starts the other epoch and waits until the count of the
// one it ended is 0, so the library is never closed under a running call. Senders that come
// later count in the new epoch, so a steady stream of them cannot keep the unloading waiting.
// All of it relies on sequentially consistent atomics.

#include "RemnaExtRaw.h"

#include <atomic>
#include <mutex>
#include <string>

namespace Draxen {
namespace Internal {

// "<DRAXEN_REMNA_INSTALL_DIR>/bin/aarch64/remna.ext", or under "/opt/draxen/remna/" when the
// variable is unset or empty.
std::string remnaExtensionPath();

class RemnaExtRawUser {
public:
    // Exclusive: may throw what loading throws (then nothing is held).
    explicit RemnaExtRawUser(bool exclusive);
    ~RemnaExtRawUser();
    RemnaExtRawUser(const RemnaExtRawUser&) = delete;
    RemnaExtRawUser& operator=(const RemnaExtRawUser&) = delete;

    // The extension read after taking the hold; may be null.
    RemnaExtRaw* get() const { return m_ext; }

    // A connected sink's own hold; call only while an exclusive user exists.
    static void addHold() { ++use; }
    static void releaseHold() { --use; }

    static std::atomic<RemnaExtRaw*> remnaExt;

private:
    static int use;  // guarded by mutex
    static std::atomic<int> uselock[2];
    static std::atomic<int> epoch;
    static std::mutex mutex;

    bool m_exclusive;
    int m_epoch = 0;
    RemnaExtRaw* m_ext = nullptr;
};

}  // namespace Internal
}  // namespace Draxen
