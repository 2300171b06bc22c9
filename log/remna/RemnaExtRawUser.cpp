#include "RemnaExtRawUser.h"

#include <cstdlib>
#include <memory>

namespace Draxen {
namespace Internal {

std::atomic<RemnaExtRaw*> RemnaExtRawUser::remnaExt{nullptr};
int RemnaExtRawUser::use = 0;
std::atomic<int> RemnaExtRawUser::uselock[2]{{0}, {0}};
std::atomic<int> RemnaExtRawUser::epoch{0};
std::mutex RemnaExtRawUser::mutex;

std::string remnaExtensionPath()
{
    static const std::string kDefaultFolder = "/opt/draxen/remna/bin/";
    const char separator = kDefaultFolder.back();
    // The folder decides which code is loaded, so it is not taken from the environment of a
    // privileged (set-user-id) process.
    const char* installDir = secure_getenv("DRAXEN_REMNA_INSTALL_DIR");
    std::string path;
    if (installDir && *installDir) {
        path = installDir;
        if (path.back() != separator)
            path.push_back(separator);
        path += "bin";
        path.push_back(separator);
    } else {
        path = kDefaultFolder;
    }
    path += "aarch64";
    path.push_back(separator);
    path += "remna.ext";
    return path;
}

RemnaExtRawUser::RemnaExtRawUser(bool exclusive) : m_exclusive(exclusive)
{
    if (!m_exclusive) {
        // Counted in an epoch that was still current after the count: an unloading that ended
        // it waits for this sender.
        for (;;) {
            m_epoch = epoch.load();
            uselock[m_epoch].fetch_add(1);
            if (epoch.load() == m_epoch)
                break;
            uselock[m_epoch].fetch_sub(1);
        }
        m_ext = remnaExt.load();
        return;
    }
    mutex.lock();
    if (use++ == 0) {
        try {
            remnaExt.store(new RemnaExtRaw(remnaExtensionPath()));
        } catch (...) {
            --use;
            mutex.unlock();
            throw;
        }
    }
    m_ext = remnaExt.load();
}

RemnaExtRawUser::~RemnaExtRawUser()
{
    if (!m_exclusive) {
        uselock[m_epoch].fetch_sub(1);
        return;
    }
    if (--use == 0) {
        std::unique_ptr<RemnaExtRaw> ext(remnaExt.exchange(nullptr));
        const int ended = epoch.load();
        epoch.store(1 - ended);
        while (uselock[ended].load() != 0) {
        }
        ext.reset();
    }
    mutex.unlock();
}

}  // namespace Internal
}  // namespace Draxen
