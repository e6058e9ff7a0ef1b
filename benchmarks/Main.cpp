// The benchmarks of the project in one program, so that the ratios between them come from one run. The cases
// on a model are registered by model, so that each model is made once: for each size, the layered model's
// cases, then the chain's, the comb's and the separate chains'. The host is shut down at the end.

#include "BenchModel.h"
#include "Shapes.h"

#include <benchmark/benchmark.h>

namespace Quor::Bench {

void registerGraphBuild();
void registerYardstick(uint32_t n);
void registerGenerate(ShapeKind kind, uint32_t n);
void registerLocalEdit(uint32_t n);
void registerMemory(uint32_t n);
void registerAddEdges(uint32_t n);
void registerSaveOpen(uint32_t n);
void registerSaveOpenYardstick(uint32_t n);
void registerReport(uint32_t n);
void registerRemote();

} // namespace Quor::Bench

int main(int argc, char** argv) {
    using namespace Quor::Bench;
    for (const uint32_t n : benchSizes) {
        registerYardstick(n);
        registerMemory(n);
        registerGenerate(ShapeKind::layered, n);
        registerAddEdges(n);
        registerSaveOpen(n);
        registerSaveOpenYardstick(n);
        registerGenerate(ShapeKind::chain, n);
        registerGenerate(ShapeKind::comb, n);
        registerLocalEdit(n);
        registerReport(n);
    }
    registerGraphBuild();
    registerRemote();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    BenchCore::shutdown();
    return 0;
}
