#include "persistence/ProjectFile.h"

#include "persistence/Encoding.h"
#include "services/Faults.h"
#include "services/Results.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <absl/cleanup/cleanup.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace Quor::Host::Persistence {

namespace {

namespace fs = std::filesystem;

// A writer of the same file waits this long for another's transaction to end.
constexpr int busyTimeoutMs = 10000;

constexpr const char* schemaSql = R"(
CREATE TABLE project(name TEXT NOT NULL, description TEXT NOT NULL, version TEXT NOT NULL,
                     generation INTEGER NOT NULL, next_id INTEGER NOT NULL, digest BLOB NOT NULL);
CREATE TABLE objects(guid BLOB PRIMARY KEY, id INTEGER NOT NULL, type_name TEXT NOT NULL, name TEXT NOT NULL,
                     parent BLOB, position INTEGER NOT NULL, flags BLOB NOT NULL, time_stamp INTEGER,
                     revision INTEGER NOT NULL, attributes BLOB NOT NULL, links BLOB NOT NULL,
                     digest BLOB NOT NULL) WITHOUT ROWID;
CREATE TABLE blobs(owner BLOB NOT NULL, name TEXT NOT NULL, position INTEGER NOT NULL,
                   description TEXT NOT NULL, content_type TEXT NOT NULL, file_name TEXT NOT NULL,
                   version TEXT NOT NULL, data BLOB NOT NULL, digest BLOB NOT NULL,
                   PRIMARY KEY(owner, name)) WITHOUT ROWID;
)";

// What a load finds wrong with a file it has begun to read.
struct Damaged : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QuorResult_24_8 refused(const fs::path& path, std::string_view why) {
    auto result = hostResult(storeFileRefusedCode);
    result.addParam(path.string());
    result.addParam(why);
    return result;
}

QuorResult_24_8 fileError(const fs::path& path, std::string_view what) {
    auto result = hostResult(storeFileErrorCode);
    result.addParam(path.string());
    result.addParam(what);
    return result;
}

// The columns of the three tables as the file holds them, and their canonical bytes for the digest.
struct ProjectRow {
    std::string name, description, version;
    int64_t generation = 0;
    int64_t nextId = 0;

    std::string canonical() const {
        Writer out;
        out.text(std::string_view(name));
        out.text(std::string_view(description));
        out.text(std::string_view(version));
        out.i64(generation);
        out.i64(nextId);
        return std::move(out).take();
    }
};

// An object row as a commit makes it (`Text` a string) or as a read finds it in the statement's columns
// (`Text` a view of them, valid until the statement steps on).
template <class Text>
struct ObjectRowOf {
    Text guid, typeName, name, parent, flags, attributes, links;
    int64_t id = 0, position = 0, revision = 0;
    std::optional<int64_t> timeStamp;

    std::string canonical() const {
        const auto fields = {&guid, &typeName, &name, &parent, &flags, &attributes, &links};
        std::size_t size = 7 * 8 + 4 * 8 + 1;
        for (const auto* field : fields)
            size += field->size();
        Writer out;
        out.reserve(size);
        for (const auto* field : fields)
            out.text(std::string_view(*field));
        out.i64(id);
        out.i64(position);
        out.i64(revision);
        out.u8(timeStamp ? 1 : 0);
        out.i64(timeStamp.value_or(0));
        return std::move(out).take();
    }
};

using ObjectRow = ObjectRowOf<std::string>;
using ObjectRowView = ObjectRowOf<std::string_view>;

struct BlobRow {
    std::string owner, name, description, contentType, fileName, version, data;
    int64_t position = 0;

    std::string canonical() const {
        Writer out;
        for (const auto* field : {&owner, &name, &description, &contentType, &fileName, &version, &data})
            out.text(std::string_view(*field));
        out.i64(position);
        return std::move(out).take();
    }
};

// Column readers that insist on the storage class the schema gives.

// The views stay valid until the statement steps on.
std::string_view textColumnView(const SQLite::Column& column) {
    if (column.getType() != SQLITE_TEXT)
        throw Damaged("the column " + std::string(column.getName()) + " holds no text");
    return {column.getText(), static_cast<std::size_t>(column.getBytes())};
}

std::string_view blobColumnView(const SQLite::Column& column) {
    if (column.getType() != SQLITE_BLOB)
        throw Damaged("the column " + std::string(column.getName()) + " holds no bytes");
    const auto* bytes = static_cast<const char*>(column.getBlob());
    return bytes ? std::string_view(bytes, static_cast<std::size_t>(column.getBytes())) : std::string_view();
}

std::string textColumn(const SQLite::Column& column) {
    return std::string(textColumnView(column));
}

std::string blobColumn(const SQLite::Column& column) {
    return std::string(blobColumnView(column));
}

int64_t integerColumn(const SQLite::Column& column) {
    if (column.getType() != SQLITE_INTEGER)
        throw Damaged("the column " + std::string(column.getName()) + " holds no integer");
    return column.getInt64();
}

void bindBytes(SQLite::Statement& statement, int index, const std::string& bytes) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("a value of " + std::to_string(bytes.size()) +
                                " bytes is too large to store");
    statement.bind(index, bytes.data(), static_cast<int>(bytes.size()));
}

void checkDigest(const std::string& canonical, std::string_view digest, std::string_view row) {
    if (digestOf(canonical) != digest)
        throw Damaged("the " + std::string(row) + " does not match its digest");
}

uint32_t bigEndian32(const unsigned char* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// What stands at `path` when it is no file; nothing when it is one, or a link to one. Nothing but a file
// is read: reading a fifo would wait for a writer, and a device is no project.
std::optional<std::string> notAFile(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        const bool link = fs::is_symlink(fs::symlink_status(path, error));
        return link ? "it is a link to nothing" : "there is no such file";
    }
    if (error)
        return "it cannot be examined: " + error.message();
    switch (status.type()) {
    case fs::file_type::regular:
        return std::nullopt;
    case fs::file_type::directory:
        return "it is a directory, not a file";
    case fs::file_type::fifo:
        return "it is a fifo, not a file";
    case fs::file_type::block:
    case fs::file_type::character:
        return "it is a device, not a file";
    case fs::file_type::socket:
        return "it is a socket, not a file";
    default:
        return "it is no regular file";
    }
}

// The header test, on the raw bytes: nothing is opened for writing before it passes.
std::optional<std::string> headerProblem(const fs::path& path) {
    if (auto problem = notAFile(path))
        return problem;
    std::ifstream in(path, std::ios::binary);
    unsigned char header[100] = {};
    in.read(reinterpret_cast<char*>(header), sizeof(header));
    if (!in || in.gcount() != sizeof(header))
        return "it is too short to be a project file";
    if (std::memcmp(header, "SQLite format 3", 16) != 0)
        return "it is no project file (it is no SQLite database)";
    if (const uint32_t id = bigEndian32(header + 68); id != projectApplicationId)
        return "it is no project of this store (its application id is " + std::to_string(id) + ")";
    if (const uint32_t version = bigEndian32(header + 60); version != projectSchemaVersion)
        return "it has the schema version " + std::to_string(version) + ", and this store reads version " +
               std::to_string(projectSchemaVersion);
    return std::nullopt;
}

void checkPragmas(SQLite::Database& db) {
    if (static_cast<uint32_t>(db.execAndGet("PRAGMA application_id").getInt()) != projectApplicationId ||
        static_cast<uint32_t>(db.execAndGet("PRAGMA user_version").getInt()) != projectSchemaVersion)
        throw Damaged("its header changed while it was read");
}

// A name as a record holds it: the file's UTF-8 as it reads back through a UnicodeString, which for a
// name that is all ASCII, as nearly every one is, is the bytes themselves.
std::string storedName(std::string_view bytes) {
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(bytes);
    return stringFromUString(uStringFromString(bytes));
}

RecordHandle recordFromRow(const ObjectRowView& row) {
    auto record = RecordHandle::make();
    const auto guid = guidFromBytes(row.guid);
    if (!guid || guid->first == 0 || guid->second == 0)
        throw Damaged("an object has an invalid Guid");
    record->guid = *guid;
    record->id = static_cast<uint64_t>(row.id);
    record->typeName = uStringFromString(row.typeName);
    record->capabilities = capabilitiesOf(record->typeName);
    record->name = storedName(row.name);
    if (!row.parent.empty()) {
        const auto parent = guidFromBytes(row.parent);
        if (!parent || parent->isNull())
            throw Damaged("the object " + guidText(*guid) + " has an invalid parent");
        record->parent = *parent;
    }
    record->position = row.position;
    auto flags = flagsFromBytes(row.flags);
    auto attributes = decodeAttributes(row.attributes);
    auto links = decodeLinks(row.links);
    if (!flags || !attributes || !links)
        throw Damaged("the object " + guidText(*guid) + " has values that cannot be read");
    record->attributes = std::move(*attributes);
    if (flags->any() || !links->empty() || row.timeStamp) {
        auto& extras = record->editMore();
        extras.flags.assign(*flags);
        extras.links = std::move(*links);
        extras.timeStamp = row.timeStamp;
    }
    record->revision = static_cast<uint64_t>(row.revision);
    return record;
}

using RecordsByGuid = absl::flat_hash_map<Guid, Record*, GuidHash>;

// Every record by its Guid; each object's number is one of its own below the project's next number.
RecordsByGuid indexRecords(const LoadedProject& project) {
    RecordsByGuid byGuid;
    absl::flat_hash_set<uint64_t> ids;
    for (const auto& record : project.records) {
        byGuid.emplace(record->guid, record.get());
        if (record->id == 0 || record->id >= project.nextId || !ids.insert(record->id).second)
            throw Damaged("the object " + guidText(record->guid) + " has an invalid number");
    }
    return byGuid;
}

// Gives every parent its children, and the models; models and only models are at the top.
std::vector<Record*> linkParents(const LoadedProject& project, const RecordsByGuid& byGuid) {
    std::vector<Record*> models;
    for (const auto& record : project.records) {
        const bool isModel = record->has(modelKind);
        if (record->parent.isNull() != isModel)
            throw Damaged("the object " + guidText(record->guid) + " is out of place in the tree");
        if (isModel) {
            models.push_back(record.get());
            continue;
        }
        const auto parent = byGuid.find(record->parent);
        if (parent == byGuid.end())
            throw Damaged("the parent of the object " + guidText(record->guid) + " is missing");
        parent->second->editMore().children.push_back(record->guid);
    }
    return models;
}

// Puts each object's children in their places, and checks that its links lead to objects of the project.
void orderChildren(const LoadedProject& project, const RecordsByGuid& byGuid) {
    // The children are sorted by their places read once, not looked up at every comparison.
    std::vector<std::pair<int64_t, Guid>> placed;
    for (const auto& record : project.records) {
        // A record without extras has neither children nor links.
        if (!record->extras)
            continue;
        auto& children = record->extras->children;
        placed.clear();
        for (const auto& child : children)
            placed.emplace_back(byGuid.at(child)->position, child);
        std::sort(placed.begin(), placed.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        if (std::adjacent_find(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
                return a.first == b.first;
            }) != placed.end())
            throw Damaged("two children of the object " + guidText(record->guid) + " share a place");
        for (std::size_t i = 0; i < placed.size(); ++i)
            children[i] = placed[i].second;
        if (!placed.empty())
            record->extras->nextChildPosition = placed.back().first + 1;
        for (const auto& [role, targets] : record->extras->links)
            for (const auto& target : targets)
                if (!byGuid.contains(target))
                    throw Damaged("the object " + guidText(record->guid) + " links to a missing object");
    }
}

// Lists the models in their places.
void orderModels(LoadedProject& project, std::vector<Record*>& models) {
    std::sort(models.begin(), models.end(), [](auto* a, auto* b) { return a->position < b->position; });
    for (auto* model : models)
        project.models.push_back(model->guid);
    if (std::adjacent_find(models.begin(), models.end(),
                           [](auto* a, auto* b) { return a->position == b->position; }) != models.end())
        throw Damaged("two models share a place");
}

// Gives each object its model as owner. Each object is reached from its model exactly once; an object in a
// cycle of parents is never reached.
void reachFromModels(const LoadedProject& project, const std::vector<Record*>& models,
                     const RecordsByGuid& byGuid) {
    std::size_t reached = 0;
    for (auto* model : models) {
        std::vector<Record*> stack{model};
        while (!stack.empty()) {
            Record* record = stack.back();
            stack.pop_back();
            ++reached;
            for (const auto& child : record->more().children) {
                Record* next = byGuid.at(child);
                next->owner = model->guid;
                stack.push_back(next);
            }
        }
    }
    if (reached != project.records.size())
        throw Damaged("some objects are not reached from any model");
}

// Gives every blob to its container, in the blobs' places.
void attachBlobs(const LoadedProject& project,
                 std::vector<std::pair<Guid, std::shared_ptr<BlobRecord>>>&& blobs,
                 const RecordsByGuid& byGuid) {
    for (auto& [owner, blob] : blobs) {
        const auto found = byGuid.find(owner);
        if (found == byGuid.end() || !found->second->has(containerKind))
            throw Damaged("the blob " + stringFromUString(blob->info.name) + " has no container");
        found->second->editMore().blobs.push_back(std::move(blob));
    }
    for (const auto& record : project.records) {
        if (!record->extras)
            continue;
        auto& held = record->extras->blobs;
        std::sort(held.begin(), held.end(),
                  [](const auto& a, const auto& b) { return a->position < b->position; });
        if (std::adjacent_find(held.begin(), held.end(), [](const auto& a, const auto& b) {
                return a->position == b->position;
            }) != held.end())
            throw Damaged("two blobs of the object " + guidText(record->guid) + " share a place");
        record->extras->nextBlobPosition = held.empty() ? 0 : held.back()->position + 1;
    }
}

// Links every record into the tree and checks that the tree is one: parents exist, models and only models
// are at the top, every object is reached from a model, links lead to objects of the project.
void assembleTree(LoadedProject& project, std::vector<std::pair<Guid, std::shared_ptr<BlobRecord>>> blobs) {
    const RecordsByGuid byGuid = indexRecords(project);
    std::vector<Record*> models = linkParents(project, byGuid);
    orderChildren(project, byGuid);
    orderModels(project, models);
    reachFromModels(project, models, byGuid);
    attachBlobs(project, std::move(blobs), byGuid);
}

// The file passes SQLite's own check and still has the header it had before it was opened. A failed check
// answers lines of text: one that names the database checked, then one for each problem; the refusal gives
// the problems. The check may fail outright once it has answered them.
void checkIntegrity(SQLite::Database& db) {
    SQLite::Statement check(db, "PRAGMA quick_check");
    std::vector<std::string> lines;
    try {
        while (check.executeStep()) {
            std::istringstream answer(check.getColumn(0).getString());
            for (std::string line; std::getline(answer, line);)
                if (!line.empty() && !line.starts_with("*** in database "))
                    lines.push_back(line);
        }
    } catch (const SQLite::Exception&) {
        if (lines.empty())
            throw;
    }
    if (lines.size() == 1 && lines.front() == "ok") {
        check.reset();
        checkPragmas(db);
        return;
    }
    std::string problems;
    for (const auto& line : lines)
        problems += (problems.empty() ? "" : "; ") + line;
    throw Damaged(problems.empty() ? "its integrity cannot be checked"
                                   : "its integrity check found: " + problems);
}

void readProjectRow(SQLite::Database& db, LoadedProject& loaded) {
    SQLite::Statement projectRows(
        db, "SELECT name, description, version, generation, next_id, digest FROM project");
    int rows = 0;
    while (projectRows.executeStep()) {
        ProjectRow row{textColumn(projectRows.getColumn(0)), textColumn(projectRows.getColumn(1)),
                       textColumn(projectRows.getColumn(2)), integerColumn(projectRows.getColumn(3)),
                       integerColumn(projectRows.getColumn(4))};
        checkDigest(row.canonical(), blobColumn(projectRows.getColumn(5)), "project row");
        loaded.info.name = uStringFromString(row.name);
        loaded.info.description = uStringFromString(row.description);
        loaded.info.version = uStringFromString(row.version);
        loaded.generation = row.generation;
        if (row.nextId < 1)
            throw Damaged("the project row is invalid");
        loaded.nextId = static_cast<uint64_t>(row.nextId);
        ++rows;
    }
    if (rows != 1)
        throw Damaged("it holds " + std::to_string(rows) + " project rows instead of one");
}

void readObjectRows(SQLite::Database& db, LoadedProject& loaded) {
    SQLite::Statement objects(db, "SELECT guid, id, type_name, name, parent, position, flags, time_stamp, "
                                  "revision, attributes, links, digest FROM objects");
    while (objects.executeStep()) {
        // Read where SQLite holds the columns, without a copy of each.
        ObjectRowView row;
        row.guid = blobColumnView(objects.getColumn(0));
        row.id = integerColumn(objects.getColumn(1));
        row.typeName = textColumnView(objects.getColumn(2));
        row.name = textColumnView(objects.getColumn(3));
        if (!objects.getColumn(4).isNull())
            row.parent = blobColumnView(objects.getColumn(4));
        row.position = integerColumn(objects.getColumn(5));
        row.flags = blobColumnView(objects.getColumn(6));
        if (!objects.getColumn(7).isNull())
            row.timeStamp = integerColumn(objects.getColumn(7));
        row.revision = integerColumn(objects.getColumn(8));
        row.attributes = blobColumnView(objects.getColumn(9));
        row.links = blobColumnView(objects.getColumn(10));
        checkDigest(row.canonical(), blobColumnView(objects.getColumn(11)), "object row");
        loaded.records.push_back(recordFromRow(row));
    }
}

// Every blob with the Guid of its owner.
std::vector<std::pair<Guid, std::shared_ptr<BlobRecord>>> readBlobRows(SQLite::Database& db) {
    std::vector<std::pair<Guid, std::shared_ptr<BlobRecord>>> blobs;
    SQLite::Statement blobRows(db, "SELECT owner, name, position, description, content_type, file_name, "
                                   "version, data, digest FROM blobs");
    while (blobRows.executeStep()) {
        BlobRow row;
        row.owner = blobColumn(blobRows.getColumn(0));
        row.name = textColumn(blobRows.getColumn(1));
        row.position = integerColumn(blobRows.getColumn(2));
        row.description = textColumn(blobRows.getColumn(3));
        row.contentType = textColumn(blobRows.getColumn(4));
        row.fileName = textColumn(blobRows.getColumn(5));
        row.version = textColumn(blobRows.getColumn(6));
        row.data = blobColumn(blobRows.getColumn(7));
        checkDigest(row.canonical(), blobColumn(blobRows.getColumn(8)), "blob row");
        const auto owner = guidFromBytes(row.owner);
        if (!owner)
            throw Damaged("a blob has an invalid owner");
        auto blob = std::make_shared<BlobRecord>();
        blob->info.name = uStringFromString(row.name);
        blob->info.description = uStringFromString(row.description);
        blob->info.contentType = uStringFromString(row.contentType);
        blob->info.fileName = uStringFromString(row.fileName);
        blob->info.version = row.version;
        blob->data = std::move(row.data);
        blob->position = row.position;
        blobs.emplace_back(*owner, std::move(blob));
    }
    return blobs;
}

// Reads the database `name` (a path, or a URI with `SQLite::OPEN_URI` among the flags) opened with `flags`.
void readProject(const std::string& name, int flags, LoadedProject& project) {
    SQLite::Database db(name, flags, busyTimeoutMs);
    SQLite::Transaction reading(db); // one snapshot; never committed, since nothing is written
    checkIntegrity(db);
    LoadedProject loaded;
    readProjectRow(db, loaded);
    readObjectRows(db, loaded);
    assembleTree(loaded, readBlobRows(db));
    project = std::move(loaded);
}

fs::path journalOf(const fs::path& path) {
    return path.string() + "-journal";
}

// A journal that SQLite would roll back into the file before reading it: left by a writer that was killed
// during a commit, or by another file of the same name.
bool hasHotJournal(const fs::path& path) {
    std::error_code error;
    const fs::path journal = journalOf(fs::canonical(path, error));
    if (error || !fs::is_regular_file(journal, error) || fs::file_size(journal, error) == 0)
        return false;
    try {
        SQLite::Database db(path, SQLite::OPEN_READONLY, busyTimeoutMs);
        static_cast<void>(db.execAndGet("PRAGMA schema_version"));
    } catch (const SQLite::Exception& failure) {
        return failure.getExtendedErrorCode() == SQLITE_READONLY_ROLLBACK;
    }
    return false;
}

// The file as it stands, when it reads as a sound project, its journal left out; nothing otherwise. SQLite
// reads a file it is told is immutable as it is, and looks for no journal beside it.
std::optional<LoadedProject> soundAsItStands(const fs::path& path) {
    constexpr std::string_view unreserved = "/-._~";
    constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : fs::absolute(path).string()) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || unreserved.find(c) != std::string_view::npos) {
            uri += c;
        } else {
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 15];
        }
    }
    try {
        LoadedProject project;
        readProject(uri + "?immutable=1", SQLite::OPEN_READONLY | SQLite::OPEN_URI, project);
        return project;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Whether a file that reads as the sound project `asItStands` may be the file whose commit left the journal
// that rolls it back to `rolledBack`: such a commit leaves the project's name, and the file's project row at
// the commit before or at its own.
bool leftByACommitOf(const LoadedProject& asItStands, const LoadedProject& rolledBack) {
    return asItStands.info.name == rolledBack.info.name &&
           (asItStands.generation == rolledBack.generation ||
            asItStands.generation == rolledBack.generation + 1);
}

std::string projectAt(const LoadedProject& project) {
    return "the project \"" + stringFromUString(project.info.name) + "\" as of its commit " +
           std::to_string(project.generation);
}

void syncPath(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
    const int synced = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (synced != 0)
        throw std::system_error(error, std::generic_category(), "cannot sync " + path.string());
}

// What keeps a hot journal from being rolled back into its file.
struct JournalRefused {
    std::string why;
};

// Rolls the hot journal back into the file, but only when it belongs to it. SQLite rolls any journal of
// the file's name into it, also one of another project (a file copied in beside a journal left behind),
// which would destroy the file and the journal with it. So the journal is played on a copy of both, the
// copy is read and checked as any open checks a file, and, when the file as it stands is itself a sound
// project, it must be that project as the commit before left it; only then does the copy replace the file,
// after which the journal goes. Otherwise both stay as they were and `JournalRefused` says why. The copy lies
// beside the file, so that it replaces it in one rename; a copy left by a process killed meanwhile is made
// again.
void recoverFromHotJournal(const fs::path& named, LoadedProject& project) {
    // SQLite keeps the journal beside the file a link leads to, and the link stays a link.
    std::error_code unresolved;
    const fs::path resolved = fs::canonical(named, unresolved);
    const fs::path& path = unresolved ? named : resolved;
    const fs::path journal = journalOf(path);
    const fs::path trial = path.parent_path() / ("." + path.filename().string() + ".rollback");
    const auto removeTrial = [&] {
        std::error_code ignored;
        fs::remove(journalOf(trial), ignored);
        fs::remove(trial, ignored);
    };
    removeTrial();
    try {
        fs::copy_file(path, trial);
        fs::copy_file(journal, journalOf(trial));
    } catch (const std::exception& error) {
        removeTrial();
        throw JournalRefused{"its journal " + journal.filename().string() +
                             " cannot be tried on a copy: " + error.what()};
    }
    LoadedProject recovered;
    try {
        readProject(trial.string(), SQLite::OPEN_READWRITE, recovered);
    } catch (const std::exception& error) {
        removeTrial();
        throw JournalRefused{"its journal " + journal.filename().string() +
                             " does not fit it, and rolled back into a copy of it gives a file that " +
                             (dynamic_cast<const Damaged*>(&error) ? "is damaged: " : "cannot be read: ") +
                             error.what()};
    }
    // A journal of another project can cover every page of its own file, and then gives that project
    // whole, sound as any: it does not fit a file that is a sound project of its own.
    if (const auto asItStands = soundAsItStands(path);
        asItStands && !leftByACommitOf(*asItStands, recovered)) {
        removeTrial();
        throw JournalRefused{"its journal " + journal.filename().string() +
                             " does not fit it: rolled back into a copy of it, it gives " +
                             projectAt(recovered) + ", where the file holds " + projectAt(*asItStands)};
    }
    try {
        syncPath(trial, O_RDONLY);
        fs::rename(trial, path);
    } catch (const std::exception& error) {
        removeTrial();
        throw JournalRefused{"the file rolled back from its journal " + journal.filename().string() +
                             " cannot replace it: " + error.what()};
    }
    // The file is now the rolled-back one; a journal still beside it would only be rolled back again, to
    // the same pages.
    std::error_code ignored;
    fs::remove(journal, ignored);
    fs::remove(journalOf(trial), ignored);
    try {
        syncPath(path.parent_path().empty() ? fs::path(".") : path.parent_path(), O_RDONLY | O_DIRECTORY);
    } catch (const std::exception&) { // the rename and the removal are made; only their durability waits
    }
    project = std::move(recovered);
}

void configureForWriting(SQLite::Database& db) {
    db.exec("PRAGMA journal_mode=DELETE");
    db.exec("PRAGMA synchronous=FULL");
}

void writeProjectRow(SQLite::Database& db, const ProjectRow& row, bool insert) {
    SQLite::Statement statement(db, insert ? "INSERT INTO project(name, description, version, generation, "
                                             "next_id, digest) VALUES(?, ?, ?, ?, ?, ?)"
                                           : "UPDATE project SET name = ?, description = ?, version = ?, "
                                             "generation = ?, next_id = ?, digest = ?");
    statement.bind(1, row.name);
    statement.bind(2, row.description);
    statement.bind(3, row.version);
    statement.bind(4, row.generation);
    statement.bind(5, row.nextId);
    bindBytes(statement, 6, digestOf(row.canonical()));
    if (statement.exec() != 1)
        throw Damaged("the project row could not be written");
}

ProjectRow projectRowOf(const StoreState& state, int64_t generation)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
    return {stringFromUString(state.info.name), stringFromUString(state.info.description),
            stringFromUString(state.info.version), generation, static_cast<int64_t>(state.nextId)};
}

ObjectRow objectRowOf(const Record& record) {
    ObjectRow row;
    row.guid = guidBytes(record.guid);
    row.id = static_cast<int64_t>(record.id);
    row.typeName = stringFromUString(record.typeName);
    row.name = record.name;
    if (!record.parent.isNull())
        row.parent = guidBytes(record.parent);
    row.position = record.position;
    const auto& extras = record.more();
    row.flags = flagBytes(extras.flags.bits());
    row.timeStamp = extras.timeStamp;
    row.revision = static_cast<int64_t>(record.revision.load());
    row.attributes = encodeAttributes(record.attributes);
    row.links = encodeLinks(extras.links);
    return row;
}

BlobRow blobRowOf(const Record& owner, const BlobRecord& blob) {
    return {guidBytes(owner.guid),
            stringFromUString(blob.info.name),
            stringFromUString(blob.info.description),
            stringFromUString(blob.info.contentType),
            stringFromUString(blob.info.fileName),
            blob.info.version,
            blob.data,
            blob.position};
}

// A step of a commit: the fault seam may fail it, which rolls the whole transaction back.
struct StepFailed {
    QuorResult_24_8 result;
};

void step(std::string_view operation) {
    if (auto fault = passFault(operation); fault.failed())
        throw StepFailed{std::move(fault)};
}

void deleteRows(SQLite::Database& db, const StoreState& state) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
    if (!state.deletedObjects.empty()) {
        SQLite::Statement objects(db, "DELETE FROM objects WHERE guid = ?");
        SQLite::Statement blobs(db, "DELETE FROM blobs WHERE owner = ?");
        for (const auto& guid : state.deletedObjects) {
            step("ProjectFile::deleteObject");
            const std::string key = guidBytes(guid);
            for (auto* statement : {&objects, &blobs}) {
                bindBytes(*statement, 1, key);
                statement->exec();
                statement->reset();
            }
        }
    }
    if (!state.deletedBlobs.empty()) {
        SQLite::Statement statement(db, "DELETE FROM blobs WHERE owner = ? AND name = ?");
        for (const auto& [owner, name] : state.deletedBlobs) {
            step("ProjectFile::deleteBlob");
            bindBytes(statement, 1, guidBytes(owner));
            statement.bind(2, stringFromUString(name));
            statement.exec();
            statement.reset();
        }
    }
}

constexpr const char* writeObjectSql = "INSERT OR REPLACE INTO objects(guid, id, type_name, name, parent, "
                                       "position, flags, time_stamp, revision, attributes, links, digest) "
                                       "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* writeBlobSql = "INSERT OR REPLACE INTO blobs(owner, name, position, description, "
                                     "content_type, file_name, version, data, digest) "
                                     "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Binds bytes that stay where they are until the statement has run and is reset, without a copy.
void bindHeldBytes(SQLite::Statement& statement, int index, const std::string& bytes) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("a value of " + std::to_string(bytes.size()) +
                                " bytes is too large to store");
    statement.bindNoCopy(index, bytes.data(), static_cast<int>(bytes.size()));
}

// Writes a row through the commit's prepared statement of its table, which is then ready for the next. The
// row and its digest are bound where they are, and outlive the statement's run.
void writeObjectRow(SQLite::Statement& statement, const ObjectRow& row) {
    const std::string digest = digestOf(row.canonical());
    bindHeldBytes(statement, 1, row.guid);
    statement.bind(2, row.id);
    statement.bindNoCopy(3, row.typeName);
    statement.bindNoCopy(4, row.name);
    if (row.parent.empty())
        statement.bind(5);
    else
        bindHeldBytes(statement, 5, row.parent);
    statement.bind(6, row.position);
    bindHeldBytes(statement, 7, row.flags);
    if (row.timeStamp)
        statement.bind(8, *row.timeStamp);
    else
        statement.bind(8);
    statement.bind(9, row.revision);
    bindHeldBytes(statement, 10, row.attributes);
    bindHeldBytes(statement, 11, row.links);
    bindHeldBytes(statement, 12, digest);
    statement.exec();
    statement.reset();
}

void writeBlobRow(SQLite::Statement& statement, const BlobRow& row) {
    const std::string digest = digestOf(row.canonical());
    bindHeldBytes(statement, 1, row.owner);
    statement.bindNoCopy(2, row.name);
    statement.bind(3, row.position);
    statement.bindNoCopy(4, row.description);
    statement.bindNoCopy(5, row.contentType);
    statement.bindNoCopy(6, row.fileName);
    statement.bindNoCopy(7, row.version);
    bindHeldBytes(statement, 8, row.data);
    bindHeldBytes(statement, 9, digest);
    statement.exec();
    statement.reset();
}

// The changed rows go in the order of their keys (a Guid's bytes are its halves big-endian, so the order of
// the halves as unsigned numbers), each table's through one statement prepared for the commit: SQLite then
// fills its pages in order instead of parsing a statement and seeking a page for every row.
void writeChanges(SQLite::Database& db, const StoreState& state) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
    deleteRows(db, state);
    std::vector<const Record*> records(state.changed.begin(), state.changed.end());
    std::sort(records.begin(), records.end(), [](const Record* a, const Record* b) {
        return std::pair(a->guid.first, a->guid.second) < std::pair(b->guid.first, b->guid.second);
    });
    SQLite::Statement objects(db, writeObjectSql);
    SQLite::Statement blobs(db, writeBlobSql);
    for (const Record* record : records) {
        if (record->dirty) {
            step("ProjectFile::writeObject");
            writeObjectRow(objects, objectRowOf(*record));
        }
        for (const auto& blob : record->more().blobs) {
            if (!blob->alive || !blob->dirty)
                continue;
            step("ProjectFile::writeBlob");
            writeBlobRow(blobs, blobRowOf(*record, *blob));
        }
    }
}

} // namespace

QuorResult_24_8 createProjectFile(const fs::path& path, const UnicodeString& name, LoadedProject& project) {
    if (auto fault = passFault("ProjectFile::create"); fault.failed())
        return fault;
    // Exclusive creation: an existing file, a project or not, is never opened for writing here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST) {
            auto result = hostResult(storeExistsCode);
            result.addParam("file");
            result.addParam(path.string());
            return result;
        }
        return fileError(path, std::strerror(errno));
    }
    ::close(fd);
    const auto removeMadeFile = [&] {
        std::error_code ignored;
        fs::remove(journalOf(path), ignored);
        fs::remove(path, ignored);
    };
    LoadedProject made;
    made.info.name = name;
    made.info.version = uStringFromString("1");
    made.generation = 1;
    made.nextId = 1;
    try {
        SQLite::Database db(path, SQLite::OPEN_READWRITE, busyTimeoutMs);
        configureForWriting(db);
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        db.exec(schemaSql);
        db.exec("PRAGMA application_id = " + std::to_string(static_cast<int32_t>(projectApplicationId)));
        db.exec("PRAGMA user_version = " + std::to_string(projectSchemaVersion));
        writeProjectRow(db,
                        {stringFromUString(name), std::string(), stringFromUString(made.info.version),
                         made.generation, static_cast<int64_t>(made.nextId)},
                        true);
        step("ProjectFile::commit");
        transaction.commit();
    } catch (const StepFailed& failed) {
        removeMadeFile();
        return failed.result;
    } catch (const std::exception& error) {
        removeMadeFile();
        return fileError(path, error.what());
    }
    project = std::move(made);
    return {};
}

QuorResult_24_8 loadProjectFile(const fs::path& path, LoadedProject& project) {
    if (auto fault = passFault("ProjectFile::open"); fault.failed())
        return fault;
    if (const auto problem = headerProblem(path))
        return refused(path, *problem);
    try {
        try {
            readProject(path.string(), SQLite::OPEN_READONLY, project);
        } catch (const SQLite::Exception& error) {
            // A hot journal lies beside the file, which only a writer may roll back.
            if (error.getExtendedErrorCode() != SQLITE_READONLY_ROLLBACK)
                throw;
            recoverFromHotJournal(path, project);
        }
    } catch (const JournalRefused& refusal) {
        return refused(path, refusal.why);
    } catch (const Damaged& damage) {
        return refused(path, std::string("it is damaged: ") + damage.what());
    } catch (const SQLite::Exception& error) {
        const int code = error.getErrorCode();
        const bool damaged = code == SQLITE_CORRUPT || code == SQLITE_NOTADB || code == SQLITE_ERROR;
        return refused(path, std::string(damaged ? "it is damaged: " : "it cannot be read: ") + error.what());
    } catch (const std::exception& error) {
        return refused(path, std::string("it cannot be read: ") + error.what());
    }
    return {};
}

QuorResult_24_8 commitProject(StoreState& state) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
    if (!state.hasChanges())
        return {};
    // A write made without the lock from here on marks its row again, for the next commit; a commit that
    // fails gives the marks back.
    state.unmarkRows();
    bool committed = false;
    const absl::Cleanup remark = [&]() ABSL_NO_THREAD_SAFETY_ANALYSIS {
        if (!committed)
            state.remarkRows();
    };
    try {
        step("ProjectFile::open");
        if (const auto problem = headerProblem(state.path))
            return fileError(state.path, *problem);
        // A writer would roll a hot journal into the file unseen; it is tried first as an open tries it.
        if (hasHotJournal(state.path)) {
            LoadedProject recovered;
            recoverFromHotJournal(state.path, recovered);
        }
        SQLite::Database db(state.path, SQLite::OPEN_READWRITE, busyTimeoutMs);
        configureForWriting(db);
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        checkPragmas(db);
        if (db.execAndGet("SELECT generation FROM project").getInt64() != state.generation) {
            auto result = hostResult(storeChangedElsewhereCode);
            result.addParam(state.path.string());
            return result;
        }
        writeChanges(db, state);
        step("ProjectFile::writeProject");
        writeProjectRow(db, projectRowOf(state, state.generation + 1), false);
        step("ProjectFile::commit");
        transaction.commit();
    } catch (const StepFailed& failed) {
        return failed.result;
    } catch (const JournalRefused& refusal) {
        return fileError(state.path, refusal.why);
    } catch (const std::exception& error) {
        return fileError(state.path, error.what());
    }
    committed = true;
    ++state.generation;
    state.markCommitted();
    return {};
}

} // namespace Quor::Host::Persistence
