// The queue of nodes that a pass hands to remote kernels.

#include "dependency/DependencyManagerSS.h"

namespace Quor::Tarn {

void DependencyManagerSS::clearDistributedNodeQueue() {
    // A dropped task never completes, so it no longer counts as one to wait for.
    run.remoteNodeCount.fetch_sub(run.remoteTaskQueue.size());
    run.remoteTaskQueue.clear();
}

} // namespace Quor::Tarn
