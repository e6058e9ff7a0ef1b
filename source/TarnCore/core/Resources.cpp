// Where the core finds its resource files. Two ordered directory lists are both called "Resource": the kernel
// configuration's (the configuration file, the type lists, the schema directories) and the framework
// environment's (files that other components look up through `findResourceFile`). A candidate path is the
// directory, "/" and the file name joined as they stand. Neither list is kept: each lookup reads its list
// anew, so a change takes effect at the next lookup.

#include "core/TarnCore.h"

#include "generated/Exceptions.h"
#include "generated/Trace.h"

#include <Quor/PersistenceFW/Model.h>
#include <Quor/Services/Configuration.h>
#include <Quor/Services/SystemUtils.h>

namespace Quor::Tarn {

namespace {

const UnicodeString resourceListKey = u"Resource";

/// The directories of the kernel configuration's "Resource" list; a failed read gives an empty list.
QuorSequence<UnicodeString>
readKernelResourceList(const QuorSmartPointer<QuorIConfiguration>& configuration) {
    QuorSequence<UnicodeString> directories;
    ignoreResult(configuration->getStringList(resourceListKey, 1, directories));
    return directories;
}

bool directoryExists(const QuorSmartPointer<Util::SystemUtils::QuorIFileUtils>& files,
                     const UnicodeString& directory) {
    bool exists = false;
    ignoreResult(files->directoryExists(directory, exists));
    return exists;
}

} // namespace

QuorResult_24_8 TarnCore::findResourceFile(const UnicodeString& file, UnicodeString& path) {
    const auto directories = getQuorEnv_24_8("Resource");
    if (directories.empty())
        return componentResult(moduleId, NoResourceDirectories);

    // The file utilities the constructor took, or those the start took when it could not: a lookup starts
    // nothing, so it needs no other service and registers no listener. Until either holds them, the start
    // may be writing the handle; after the cleanup it is empty.
    const auto files = fileUtilsTaken || servicesAcquired.load(std::memory_order_acquire)
                           ? fileUtils.get()
                           : QuorSmartPointer<QuorIFileUtils>();
    if (!files)
        return kernelResult(KernelServiceNotFound, "Quor.Util.SystemUtils");
    // The first existing directory that holds a readable file wins. When none holds one, the answer is the
    // file in the last existing directory: the reader that opens it reports what is wrong there, and a
    // caller may mean to create the file. Only when no listed directory exists is nothing found, whatever
    // `path` held when it came.
    UnicodeString found;
    for (const auto& directoryText : directories) {
        const UnicodeString directory = uStringFromString(directoryText);
        if (!directoryExists(files, directory))
            continue;
        found = directory + u"/" + file;
        if (files->checkAccess(found, 1).isOK())
            break;
    }
    if (found.isEmpty())
        return componentResult(moduleId, ResourceFileNotFound, file);
    path = found;
    return {};
}

QuorResult_24_8 TarnCore::requestDomParser(bool withOptions, QuorSmartPointer<Plix::QuorIDOMParser>& parser) {
    QuorResult_24_8 result;
    const auto service = withOptions ? getService("Quor.Plix.PlixDOMParser", "", result)
                                     : getService("Quor.Plix.PlixDOMParser", result);
    if (result.failed())
        return result;
    parser = service.cast<Plix::QuorIDOMParser>();
    if (!parser)
        return kernelResult(KernelServiceNotFound, "Quor.Plix.PlixDOMParser");
    return {};
}

void TarnCore::loadResourceXml(const UnicodeString& file,
                               QuorSmartPointer<Plix::QuorIDOMDocument>& document) {
    const auto configuration = getKernelConfiguration();
    const auto files = getSystemUtils();

    // The first directory that holds the file wins. When none does, the last candidate goes to the parser,
    // whose failure names it.
    UnicodeString path;
    for (const auto& directory : readKernelResourceList(configuration)) {
        path = directory + u"/" + file;
        bool exists = false;
        ignoreResult(files->pathExists(path, exists));
        if (exists)
            break;
    }

    QuorSmartPointer<Plix::QuorIDOMParser> parser;
    check(requestDomParser(true, parser));
    check(parser->parse(stringFromUString(path, true), true, false, false, document));
}

QuorResult_24_8 TarnCore::processSchemaDefinitionFiles(QuorSequence<UnicodeString>& files) {
    const auto directories = readKernelResourceList(getKernelConfiguration());
    const auto fileUtilities = getSystemUtils();
    const int64_t level = settings.coreDiagnosticsLevel.load(std::memory_order_relaxed);
    absl::btree_set<UnicodeString> done;

    if (level == 1)
        writeLine("Tarn: Processing schema definition files");

    for (const auto& directory : directories) {
        const UnicodeString schemaDirectory = directory + u"/schema";
        if (!directoryExists(fileUtilities, schemaDirectory))
            continue;
        // The same text twice lists the directory once; two texts for one directory list it twice.
        if (!done.insert(schemaDirectory).second)
            continue;
        trace(level, 2, "Tarn: Processing schema definition files in directory ", schemaDirectory);

        QuorSequence<UnicodeString> names;
        if (auto result = fileUtilities->listFiles(schemaDirectory, u"*.xml", 7, 0, names); result.failed())
            return result;
        for (const auto& name : names)
            files.push_back(schemaDirectory + u"/" + name);
    }
    return {};
}

void TarnCore::loadSchemaDefinitions(const QuorSmartPointer<IModel>& model) {
    ensureInitialized();

    QuorSequence<UnicodeString> files;
    check(processSchemaDefinitionFiles(files));
    for (const auto& path : files) {
        trace(settings.coreDiagnosticsLevel.load(std::memory_order_relaxed), 2,
              "Tarn: Load schema definition ", path);
        check(model->loadSchemaFile(path));
    }
}

} // namespace Quor::Tarn
