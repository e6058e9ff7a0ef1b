#include "dependency/DependencyManagerSS.h"

namespace Quor::Tarn {

DependencyManagerSS::DependencyManagerSS(QuorIFactoryAccess* factoryAccess,
                                         QuorSmartPointer<ITarnObjectFactoryInterface>& objectFactory)
    : DependencyManagerSSBase(factoryAccess)
    , objectFactory_(objectFactory) {}

DependencyManagerSS::~DependencyManagerSS() = default;

} // namespace Quor::Tarn
