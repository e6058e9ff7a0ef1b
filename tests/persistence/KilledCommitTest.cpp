// A process killed in the middle of a commit: at every write, sync, truncation and deletion of the file or
// its journal in turn, a child process dies; the file then holds the last commit or the new one, whole.

#include "host/TempDirectory.h"
#include "persistence/StoreSupport.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace Quor::Testing {
namespace {

namespace fs = std::filesystem;

// A file system for SQLite that passes every call to the real one and ends the process, as a kill would,
// just before the n-th call that changes a file.
namespace dying {

sqlite3_vfs* real = nullptr;
int callsLeft = 0;
constexpr int killedStatus = 3;

void change() {
    if (--callsLeft == 0)
        _exit(killedStatus);
}

struct File {
    sqlite3_file base;
    sqlite3_file* inner;
};

sqlite3_file* inner(sqlite3_file* file) {
    return reinterpret_cast<File*>(file)->inner;
}

int close(sqlite3_file* file) {
    return inner(file)->pMethods->xClose(inner(file));
}
int read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return inner(file)->pMethods->xRead(inner(file), buffer, amount, offset);
}
int write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    change();
    return inner(file)->pMethods->xWrite(inner(file), buffer, amount, offset);
}
int truncate(sqlite3_file* file, sqlite3_int64 size) {
    change();
    return inner(file)->pMethods->xTruncate(inner(file), size);
}
int sync(sqlite3_file* file, int flags) {
    change();
    return inner(file)->pMethods->xSync(inner(file), flags);
}
int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    return inner(file)->pMethods->xFileSize(inner(file), size);
}
int lock(sqlite3_file* file, int level) {
    return inner(file)->pMethods->xLock(inner(file), level);
}
int unlock(sqlite3_file* file, int level) {
    return inner(file)->pMethods->xUnlock(inner(file), level);
}
int checkReservedLock(sqlite3_file* file, int* out) {
    return inner(file)->pMethods->xCheckReservedLock(inner(file), out);
}
int fileControl(sqlite3_file* file, int op, void* argument) {
    return inner(file)->pMethods->xFileControl(inner(file), op, argument);
}
int sectorSize(sqlite3_file* file) {
    return inner(file)->pMethods->xSectorSize(inner(file));
}
int deviceCharacteristics(sqlite3_file* file) {
    return inner(file)->pMethods->xDeviceCharacteristics(inner(file));
}

// Version 1: the journal needs neither shared memory nor memory-mapped pages.
const sqlite3_io_methods methods = {1,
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

int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* wrapped = reinterpret_cast<File*>(file);
    wrapped->inner = reinterpret_cast<sqlite3_file*>(wrapped + 1);
    const int rc = real->xOpen(real, name, wrapped->inner, flags, outFlags);
    wrapped->base.pMethods = wrapped->inner->pMethods ? &methods : nullptr;
    return rc;
}

int remove(sqlite3_vfs*, const char* name, int syncDirectory) {
    change();
    return real->xDelete(real, name, syncDirectory);
}

/// Makes the dying file system the default one, ending the process at the `n`-th change.
void install(int n) {
    static sqlite3_vfs vfs;
    real = sqlite3_vfs_find(nullptr);
    vfs = *real;
    vfs.zName = "dying";
    vfs.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
    vfs.xOpen = open;
    vfs.xDelete = remove;
    callsLeft = n;
    sqlite3_vfs_register(&vfs, 1);
}

} // namespace dying

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void change(const Store& s) {
    const auto tail = s.model("Tail").cast<IPersistentObject>();
    blob(tail, "mesh", std::string(100000, 'm'));
    child(tail, "Simulation.Part", "Fin");
    ObjectList children;
    EXPECT_OK(s.model("Wing").cast<IPersistentObject>()->getChildren(children));
    EXPECT_OK(children[0].cast<IStoredObject>()->setName(u("MainSpar")));
    EXPECT_OK(children[1]->deleteObject());
}

TEST(KilledCommitTest, AProcessKilledAtAnyChangeOfTheFileLeavesACommitWhole) {
    TempDirectory directory;
    const fs::path file = directory.path() / "project.qtp";
    const fs::path journal = file.string() + "-journal";
    const fs::path copy = directory.path() / "copy.qtp";
    {
        Store s;
        ASSERT_OK(s.store->createProject(u(file.string()), u("Aircraft")));
        buildScenario(s);
        ASSERT_OK(s.session->commit());
    }
    const std::string before = bytesOf(file);
    const std::string last = storedText(file);
    fs::copy_file(file, copy);
    {
        Store s;
        ASSERT_OK(s.store->openProject(u(copy.string())));
        change(s);
        ASSERT_OK(s.session->commit());
    }
    const std::string next = storedText(copy);
    ASSERT_NE(last, next);

    int kills = 0;
    bool recovered = false;
    for (int n = 1;; ++n) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << before;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dying::install(n);
            Store s;
            bool ok = s.store->openProject(u(file.string())).isOK();
            change(s);
            ok = ok && s.session->commit().isOK();
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        SCOPED_TRACE("killed at change " + std::to_string(n));
        if (WEXITSTATUS(status) != dying::killedStatus) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(storedText(file), next);
            break;
        }
        ++kills;
        // A journal whose header was synced is hot: the next open rolls it back and deletes it. One that
        // was not is no commit's record, and stays harmlessly until the next writer.
        const bool journalLeft = fs::exists(journal);
        const std::string found = storedText(file);
        recovered |= journalLeft && !fs::exists(journal);
        EXPECT_TRUE(found == last || found == next) << found;
    }
    EXPECT_GT(kills, 10);
    EXPECT_TRUE(recovered) << "some kill left a hot journal, which the next open rolled back";
}

} // namespace
} // namespace Quor::Testing
