#pragma once

// A file system for SQLite that passes every call to the real one, tells a test of each change of a file (a
// write, a truncation, a deletion and, where they are kept, a sync) just before it is made, and may drop the
// syncs. A sync only guards against losing the operating system's cache, as a power cut would: a test that
// fails host calls or kills processes commits hundreds of times and need not wait for the disk each time.
// Once installed it stays the default for the rest of the process.

#include <sqlite3.h>

namespace Quor::Testing {

struct FileLayerOptions {
    /// Syncs return at once without reaching the disk, and are no change.
    bool dropSyncs = true;
    /// Called just before each change of a file, when given.
    void (*beforeChange)() = nullptr;
};

namespace fileLayer {

inline sqlite3_vfs* real = nullptr;
inline FileLayerOptions options;

inline void change() {
    if (options.beforeChange)
        options.beforeChange();
}

struct File {
    sqlite3_file base;
    sqlite3_file* inner;
};

inline sqlite3_file* inner(sqlite3_file* file) {
    return reinterpret_cast<File*>(file)->inner;
}

inline int close(sqlite3_file* file) {
    return inner(file)->pMethods->xClose(inner(file));
}
inline int read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return inner(file)->pMethods->xRead(inner(file), buffer, amount, offset);
}
inline int write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    change();
    return inner(file)->pMethods->xWrite(inner(file), buffer, amount, offset);
}
inline int truncate(sqlite3_file* file, sqlite3_int64 size) {
    change();
    return inner(file)->pMethods->xTruncate(inner(file), size);
}
inline int sync(sqlite3_file* file, int flags) {
    if (options.dropSyncs)
        return SQLITE_OK;
    change();
    return inner(file)->pMethods->xSync(inner(file), flags);
}
inline int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    return inner(file)->pMethods->xFileSize(inner(file), size);
}
inline int lock(sqlite3_file* file, int level) {
    return inner(file)->pMethods->xLock(inner(file), level);
}
inline int unlock(sqlite3_file* file, int level) {
    return inner(file)->pMethods->xUnlock(inner(file), level);
}
inline int checkReservedLock(sqlite3_file* file, int* out) {
    return inner(file)->pMethods->xCheckReservedLock(inner(file), out);
}
inline int fileControl(sqlite3_file* file, int op, void* argument) {
    return inner(file)->pMethods->xFileControl(inner(file), op, argument);
}
inline int sectorSize(sqlite3_file* file) {
    return inner(file)->pMethods->xSectorSize(inner(file));
}
inline int deviceCharacteristics(sqlite3_file* file) {
    return inner(file)->pMethods->xDeviceCharacteristics(inner(file));
}

// Version 1: the store's journal needs neither shared memory nor memory-mapped pages.
inline const sqlite3_io_methods methods = {1,
                                           close,
                                           read,
                                           write,
                                           truncate,
                                           sync,
                                           fileSize,
                                           lock,
                                           unlock,
                                           checkReservedLock,
                                           fileControl,
                                           sectorSize,
                                           deviceCharacteristics,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr};

inline int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* wrapped = reinterpret_cast<File*>(file);
    wrapped->inner = reinterpret_cast<sqlite3_file*>(wrapped + 1);
    const int rc = real->xOpen(real, name, wrapped->inner, flags, outFlags);
    wrapped->base.pMethods = wrapped->inner->pMethods ? &methods : nullptr;
    return rc;
}

inline int remove(sqlite3_vfs*, const char* name, int syncDirectory) {
    change();
    return real->xDelete(real, name, options.dropSyncs ? 0 : syncDirectory);
}

} // namespace fileLayer

/// Makes the layer the default file system of SQLite, with `options` from now on.
inline void installFileLayer(FileLayerOptions options = {}) {
    fileLayer::options = options;
    static sqlite3_vfs vfs = [] {
        fileLayer::real = sqlite3_vfs_find(nullptr);
        sqlite3_vfs made = *fileLayer::real;
        made.zName = "layered";
        made.szOsFile = static_cast<int>(sizeof(fileLayer::File)) + fileLayer::real->szOsFile;
        made.xOpen = fileLayer::open;
        made.xDelete = fileLayer::remove;
        return made;
    }();
    sqlite3_vfs_register(&vfs, 1);
}

} // namespace Quor::Testing
