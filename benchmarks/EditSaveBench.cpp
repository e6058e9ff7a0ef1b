// Building and storing the graph through the loaded library and the host, on the layered model.
//
//   AddEdges/<order>/<n>  the layered edges through addDependencyGUIDs into an emptied graph, cycle check
//                         on, in the order made, reversed or shuffled; the counter bytes_per_node is the heap
//                         the graph takes, divided by the nodes
//   SaveOpen/<n>          save the model (every object changed since the last save), commit, close the
//                         model and the project, open both again
//   SaveOpenYardstick/<n> SQLite alone, through SQLiteCpp with the store's settings: the rows of SaveOpen's
//                         file written into a new file in one transaction, in key order with one prepared
//                         statement a table, and read back. The unit of SaveOpen's bar

#include "BenchModel.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Quor::Bench {

namespace {

using Tarn::NodeState;

/// Checks that the graph holds the shape's nodes and edges and nothing else.
bool graphIsWhole(benchmark::State& state, const BenchModel& model) {
    auto& manager = *BenchCore::get().manager;
    const auto nodes = manager.getAllNodes().size();
    if (nodes != model.shape.graphSize())
        return fail(state, "the graph holds " + std::to_string(nodes) + " nodes, expected " +
                               std::to_string(model.shape.graphSize()));
    uint64_t edges = 0;
    for (const auto& guid : model.guids)
        edges += manager.getDownstreamNodes(guid).size();
    if (edges != model.shape.edges.size())
        return fail(state, "the graph holds " + std::to_string(edges) + " edges, expected " +
                               std::to_string(model.shape.edges.size()));
    return true;
}

void addEdges(benchmark::State& state, EdgeOrder order, uint32_t n) {
    auto& model = BenchModel::of(ShapeKind::layered, n);
    auto& manager = *BenchCore::get().manager;
    const auto edges = edgesIn(model.shape, order);
    int64_t heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        manager.clearGraph();
        const uint64_t before = heapInUse();
        state.ResumeTiming();

        model.addEdges(edges);

        state.PauseTiming();
        heap += static_cast<int64_t>(heapInUse() - before);
        state.ResumeTiming();
    }
    if (!state.error_occurred() && graphIsWhole(state, model)) {
        state.counters["bytes_per_node"] =
            static_cast<double>(heap) / static_cast<double>(state.iterations()) / static_cast<double>(n);
        state.counters["edges"] = static_cast<double>(edges.size());
    }
}

void saveOpen(benchmark::State& state, uint32_t n) {
    auto& model = BenchModel::of(ShapeKind::layered, n);
    NodeState mark = NodeState::STALE;
    for (auto _ : state) {
        state.PauseTiming();
        if (model.objects.empty())
            model.fetchObjects();
        mark = mark == NodeState::STALE ? NodeState::UPTODATE : NodeState::STALE;
        for (const auto& object : model.objects)
            object->setState(mark);
        model.releaseObjects();
        state.ResumeTiming();

        model.saveCloseOpen();
    }
    model.fetchObjects();
    if (state.error_occurred() || !graphIsWhole(state, model))
        return;
    for (const auto& object : model.objects)
        if (object->getState() != mark) {
            fail(state, "an object's state was not saved");
            return;
        }
}

/// One column value as SQLite holds it: null, an integer, a real, a text or bytes.
struct Value {
    int type = SQLITE_NULL;
    int64_t integer = 0;
    double real = 0;
    std::string bytes;
};

/// A table of the store's file: how it is made, its columns' count and its rows in key order.
struct Table {
    std::string name;
    std::string createSql;
    int columns = 0;
    std::vector<std::vector<Value>> rows;
};

Value valueOf(const SQLite::Column& column) {
    Value value;
    value.type = column.getType();
    if (value.type == SQLITE_INTEGER)
        value.integer = column.getInt64();
    else if (value.type == SQLITE_FLOAT)
        value.real = column.getDouble();
    else if (value.type != SQLITE_NULL)
        value.bytes.assign(static_cast<const char*>(column.getBlob()),
                           static_cast<std::size_t>(column.getBytes()));
    return value;
}

void bind(SQLite::Statement& statement, int index, const Value& value) {
    switch (value.type) {
    case SQLITE_INTEGER:
        statement.bind(index, value.integer);
        break;
    case SQLITE_FLOAT:
        statement.bind(index, value.real);
        break;
    case SQLITE_TEXT:
        statement.bindNoCopy(index, value.bytes);
        break;
    case SQLITE_BLOB:
        statement.bindNoCopy(index, value.bytes.data(), static_cast<int>(value.bytes.size()));
        break;
    default:
        statement.bind(index);
    }
}

/// Every table of the file with its rows; a WITHOUT ROWID table is scanned in the order of its key.
std::vector<Table> readTables(const std::string& file) {
    SQLite::Database db(file, SQLite::OPEN_READONLY);
    std::vector<Table> tables;
    SQLite::Statement schema(db, "SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
    while (schema.executeStep())
        tables.push_back({schema.getColumn(0).getString(), schema.getColumn(1).getString(), 0, {}});
    for (auto& table : tables) {
        SQLite::Statement rows(db, "SELECT * FROM " + table.name);
        table.columns = rows.getColumnCount();
        while (rows.executeStep()) {
            std::vector<Value> row;
            row.reserve(static_cast<std::size_t>(table.columns));
            for (int column = 0; column < table.columns; ++column)
                row.push_back(valueOf(rows.getColumn(column)));
            table.rows.push_back(std::move(row));
        }
    }
    return tables;
}

/// Writes the tables into a new file in one transaction, with the store's journal and sync settings, and
/// reads every row back; gives the rows read.
uint64_t writeAndReadBack(const std::string& file, const std::vector<Table>& tables) {
    std::filesystem::remove(file);
    {
        SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 10000);
        db.exec("PRAGMA journal_mode=DELETE");
        db.exec("PRAGMA synchronous=FULL");
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        for (const auto& table : tables) {
            db.exec(table.createSql);
            std::string insert = "INSERT INTO " + table.name + " VALUES(?";
            for (int column = 1; column < table.columns; ++column)
                insert += ", ?";
            SQLite::Statement statement(db, insert + ")");
            for (const auto& row : table.rows) {
                for (int column = 0; column < table.columns; ++column)
                    bind(statement, column + 1, row[static_cast<std::size_t>(column)]);
                statement.exec();
                statement.reset();
            }
        }
        transaction.commit();
    }
    uint64_t read = 0;
    SQLite::Database db(file, SQLite::OPEN_READONLY, 10000);
    SQLite::Transaction reading(db);
    for (const auto& table : tables) {
        SQLite::Statement rows(db, "SELECT * FROM " + table.name);
        while (rows.executeStep()) {
            for (int column = 0; column < table.columns; ++column)
                benchmark::DoNotOptimize(valueOf(rows.getColumn(column)));
            ++read;
        }
    }
    return read;
}

void saveOpenYardstick(benchmark::State& state, uint32_t n) {
    auto& model = BenchModel::of(ShapeKind::layered, n);
    // The rows as SaveOpen leaves them: after a save of the whole model.
    if (model.objects.empty())
        model.fetchObjects();
    model.releaseObjects();
    model.saveCloseOpen();
    model.fetchObjects();
    const auto tables = readTables(model.file());
    uint64_t rows = 0;
    for (const auto& table : tables)
        rows += table.rows.size();
    const std::string file = model.file() + ".yardstick";
    for (auto _ : state)
        if (const uint64_t read = writeAndReadBack(file, tables); read != rows) {
            fail(state, "read back " + std::to_string(read) + " rows, expected " + std::to_string(rows));
            break;
        }
    std::filesystem::remove(file);
    state.counters["rows"] = static_cast<double>(rows);
}

} // namespace

void registerAddEdges(uint32_t n) {
    for (const auto order : {EdgeOrder::forward, EdgeOrder::reverse, EdgeOrder::shuffled})
        benchmark::RegisterBenchmark(
            (std::string("AddEdges/") + nameOf(order) + "/" + std::to_string(n)).c_str(),
            [order, n](benchmark::State& state) { guarded(state, [&] { addEdges(state, order, n); }); })
            ->Unit(benchmark::kMillisecond);
}

void registerSaveOpen(uint32_t n) {
    benchmark::RegisterBenchmark(("SaveOpen/" + std::to_string(n)).c_str(), [n](benchmark::State& state) {
        guarded(state, [&] { saveOpen(state, n); });
    })->Unit(benchmark::kMillisecond);
}

void registerSaveOpenYardstick(uint32_t n) {
    benchmark::RegisterBenchmark(
        ("SaveOpenYardstick/" + std::to_string(n)).c_str(),
        [n](benchmark::State& state) { guarded(state, [&] { saveOpenYardstick(state, n); }); })
        ->Unit(benchmark::kMillisecond);
}

} // namespace Quor::Bench
