#pragma once

// "Quor.Framework.TextTranslation": the current locale and translation tables read from localization files.
//
// A table is loaded from a base path: the first readable file of base path + "_" + N + ".xml", N taking the
// locale's names from the most to the least specific (de_DE, de; sr_Latn_RS, sr_Latn, sr), then en_US and
// en when the language is not English. The file holds "module" elements, at any depth below its root:
//
//   <Localization>
//     <module id="TarnObjectStrings">
//       <help>The help text of the module</help>
//       <text id="Part">Part</text>
//     </module>
//   </Localization>
//
// The texts of a module are its "text" children, each with its id; its help text is its "help" child. A
// module or a text id given twice keeps the later text.

#include <Quor/Interface.h>
#include <Quor/SmartPointer.h>

#include <string>

namespace Quor::Host {

/// A new text-translation service for `locale` (such as "en_US" or "de_DE").
QuorSmartPointer<QuorIService> createTextTranslation(std::string locale);

} // namespace Quor::Host
