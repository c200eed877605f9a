#pragma once

#include <QtCore/QString>

namespace platform {

// A library of another maker loaded while the program runs (dlopen), for a device whose driver comes as a
// library of its own. Once loaded it stays loaded for the life of this object; symbols are looked up by name.
class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads the library file; false (with errorText) when the path is empty, missing or not a library.
    bool load(const QString& path);
    bool isLoaded() const { return m_handle != nullptr; }
    // The address of an exported name, or null when the library lacks it (or is not loaded).
    void* symbol(const char* name) const;
    const QString& errorText() const { return m_error; }

private:
    void* m_handle = nullptr;
    QString m_error;
};

}  // namespace platform
