// The operations of the dependency manager that this build does not have yet. Each throws a user
// exception that names it; none pretends to succeed.

#include "dependency/DependencyManagerSS.h"

#include "generated/Exceptions.h"

namespace Quor::Tarn {

QuorResult_24_8 DependencyManagerSS::setRemoteKernelData(UnicodeString /*groupName*/,
                                                         UnicodeString /*kernelText*/,
                                                         RemoteKernelDataPart1 /*part1*/,
                                                         RemoteKernelDataPart2 /*part2*/, Guid /*kernelGuid*/,
                                                         uint64_t /*kernelValue*/,
                                                         QuorSequence<QuorAny> /*options*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::setRemoteKernelData");
}

void DependencyManagerSS::setRemoteRunning(bool /*on*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::setRemoteRunning");
}

bool DependencyManagerSS::handleEvent(const QuorEvent& /*event*/) {
    throwNotBuiltYet("QuorIEventListenerInterface::handleEvent");
}

// Remote running cannot be switched on yet, so no pass queues a remote node.
void DependencyManagerSS::processDistributedNodes() {
    throwNotBuiltYet("DependencyManagerSS::processDistributedNodes");
}

} // namespace Quor::Tarn
