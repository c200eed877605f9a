#include "platform/SharedLibrary.h"

#include <QtCore/QFile>

#include <dlfcn.h>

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
