#pragma once

#include "generated/ServiceBases.h"

namespace Quor::Tarn {

/// The dependency manager: records which object depends on which and brings stale objects up to date in
/// dependency order. The core service creates one for itself at its start and forwards its dependency
/// calls to it.
///
/// This build answers the component frame only; every dependency operation throws a user exception that
/// says it is not built yet.
class DependencyManagerSS final : public generated::DependencyManagerSSBase {
public:
    DependencyManagerSS(QuorIFactoryAccess* factoryAccess,
                        QuorSmartPointer<ITarnObjectFactoryInterface>& objectFactory);

    // ITarnDependencyManagerInterface
    void checkNode(const Guid& guid) override;
    NodeRemovalLists removeNode(const Guid& guid) override;
    NodeRemovalLists removeNodes(const QuorSequence<Guid>& guids) override;
    void addDependency(const QuorSmartPointer<ITarnObject>& upstream,
                       const QuorSmartPointer<ITarnObject>& downstream, bool recordInPersistence) override;
    void addDependencies(const QuorSmartPointer<ITarnObject>& upstream,
                         const QuorSequence<QuorSmartPointer<ITarnObject>>& downstream,
                         bool recordInPersistence) override;
    void removeDependency(const QuorSmartPointer<ITarnObject>& upstream,
                          const QuorSmartPointer<ITarnObject>& downstream, bool recordInPersistence) override;
    void removeDependencies(const QuorSmartPointer<ITarnObject>& upstream,
                            const QuorSequence<QuorSmartPointer<ITarnObject>>& downstream,
                            bool recordInPersistence) override;
    QuorSequence<Guid> getUpstreamNodes(const Guid& guid) override;
    QuorSequence<Guid> getDownstreamNodes(const Guid& guid) override;
    QuorSequence<Guid> getTopologicalSort(const Guid& guid) override;
    QuorSequence<Guid> getAllDownstreamNodes(const Guid& guid) override;
    void getSubgraph(const Guid& guid, QuorSequence<Guid>& subgraph, QuorSequence<Guid>& entryNodes) override;
    QuorSequence<Guid> getAllUpstreamNodes(const Guid& guid) override;
    QuorResult_24_8 getComponentNodes(const Guid& guid, QuorSequence<Guid>& nodes) override;
    void bulkGenerate(const QuorSequence<QuorSmartPointer<ITarnObject>>& objects) override;
    void bulkGenerateGUIDs(const QuorSequence<Guid>& guids) override;
    void bulkGenerateSubgraph(const QuorSequence<QuorSmartPointer<ITarnObject>>& objects) override;
    void bulkGenerateGUIDsSubgraphs(const QuorSequence<Guid>& guids) override;
    ChangeLists getChangeLists() override;
    void setDiagnosticsLevel(int64_t level) override;
    void clearGraph() override;
    UnicodeString getGraphAsDot(std::uintptr_t operand) override;
    void writeDependencyGraphToModel(const QuorSmartPointer<IModel>& model) override;
    void readDependencyGraphFromModel(const QuorSmartPointer<IModel>& model) override;
    QuorResult_24_8 loadGraphFromText(std::string text) override;
    std::string getGraphText() override;
    QuorResult_24_8 updateGraphWithICMap(const QuorSequence<GuidPair>& map, const Guid& root) override;
    void reserved32() override;
    uint64_t incrementRevision() override;
    uint64_t getCurrentRevision() override;
    void setRevisionByGuid(const Guid& guid, uint64_t revision) override;
    int64_t getRevisionByGuid(const Guid& guid) override;
    void reserved37() override;
    void generateAll(const Guid& guid, bool honorUpdateMode) override;
    void generate(const Guid& guid, bool honorUpdateMode, bool staleAsUptodate) override;
    void logMessage(const QuorSmartPointer<ITarnObject>& object, const UnicodeString& text) override;
    void pauseGenerates() override;
    void resumeGenerates() override;
    bool isInGraph(const QuorSmartPointer<ITarnObject>& object) override;
    void prepareGraphForSave() override;
    void setCallSetupOperations(bool call) override;
    bool isGenerating() override;
    QuorResult_24_8 setRemoteKernelData(UnicodeString groupName, UnicodeString kernelText,
                                        RemoteKernelDataPart1 part1, RemoteKernelDataPart2 part2,
                                        Guid kernelGuid, uint64_t kernelValue,
                                        QuorSequence<QuorAny> options) override;
    void setRemoteRunning(bool on) override;
    QuorResult_24_8 initialize(const DependencyCheckOptions& options, int64_t flags) override;
    QuorSequence<Guid> getAllNodes() override;
    void printGraph() override;
    void setObjectRevision(const QuorSmartPointer<ITarnObject>& object, uint64_t revision) override;
    uint64_t getObjectRevision(const QuorSmartPointer<ITarnObject>& object) override;
    void setRevisionInGraph(const Guid& guid, uint64_t revision) override;
    uint64_t getRevisionInGraph(const Guid& guid) override;
    void setStopAtFirstBroken(bool stop) override;
    void setDependencyCheckOptions(const DependencyCheckOptions& options) override;
    void addDependencyGUIDs(const Guid& upstream, const Guid& downstream, bool recordInPersistence) override;
    void addDependenciesGUIDs(const Guid& upstream, const QuorSequence<Guid>& downstream,
                              bool recordInPersistence) override;
    void removeDependencyGUIDs(const Guid& upstream, const Guid& downstream, bool recordInPersistence,
                               bool throwOnError) override;
    void removeDependenciesGUIDs(const Guid& upstream, const QuorSequence<Guid>& downstream,
                                 bool recordInPersistence, bool throwOnError) override;
    QuorResult_24_8 removeDependenciesGUIDsWithResult(const Guid& upstream,
                                                      const QuorSequence<Guid>& downstream,
                                                      bool recordInPersistence) override;
    bool isInOriginalGraph(const QuorSmartPointer<ITarnObject>& object) override;
    void replaceGUIDs(const Guid& oldGuid, const Guid& newGuid, bool throwOnError) override;

    // QuorIEventListenerInterface
    bool handleEvent(const QuorEvent& event) override;

private:
    ~DependencyManagerSS() override;

    QuorSmartPointer<ITarnObjectFactoryInterface> objectFactory_;
};

} // namespace Quor::Tarn
