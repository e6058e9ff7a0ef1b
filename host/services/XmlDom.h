#pragma once

// "Quor.Plix.PlixDOMParser": the DOM interfaces of Quor/Services/XmlDom.h over pugixml. Files are read by
// `loadXmlFile`, so no DTD is loaded and no external entity is resolved; DTD validation is therefore never
// made, whatever `validate` asks. The tree holds elements, texts ("#text"), CDATA sections
// ("#cdata-section") and comments ("#comment"); `dropWhitespace` leaves out texts that are only blanks.
// Every node keeps the tree alive, so nodes stay valid after the document is released.

#include <Quor/Interface.h>
#include <Quor/SmartPointer.h>

namespace Quor::Host {

/// A new DOM parser service.
QuorSmartPointer<QuorIService> createDomParser();

} // namespace Quor::Host
