#include "platform/SharedLibrary.h"

#include <QtCore/QFile>

#include <dlfcn.h>
#include <sys/stat.h>

namespace platform {

SharedLibrary::~SharedLibrary() {
    if (m_handle) dlclose(m_handle);
}

bool SharedLibrary::load(const QString& path) {
    if (m_handle) return true;
    if (path.isEmpty()) {
        m_error = QStringLiteral("nessun file di libreria indicato");
        return false;
    }
    // A library named by a path (one of the working folder, say) is a regular file: a pipe or a device put at its
    // name would hold the load until someone writes to it. A bare name is the system's, found on its own path.
    struct stat st {};
    if (path.contains(QLatin1Char('/')) && ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        m_error = path + QStringLiteral(": non e' un file normale, non usato");
        return false;
    }
    m_handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        m_error = why ? QString::fromLocal8Bit(why) : path;
        return false;
    }
    m_error.clear();
    return true;
}

void* SharedLibrary::symbol(const char* name) const {
    if (!m_handle) return nullptr;
    return dlsym(m_handle, name);
}

}  // namespace platform
