// Object paths: the walk from a model down the chain of tokens of "//m:Model/i:Instance/p:Part" to the
// object they name. Each token's prefix is a path abbreviation whose persistence type says which children
// of the object before it are candidates; "cs", "dpo" and "gc" tokens also find objects that are no typed
// children.

#include "core/PathTokens.h"
#include "core/TarnCore.h"

#include "generated/Exceptions.h"
#include "generated/Texts.h"

#include "TarnCore/ITarnObject.h"

#include <Quor/PersistenceFW/Container.h>
#include <Quor/PersistenceFW/Model.h>
#include <Quor/PersistenceFW/PFW.h>
#include <Quor/PersistenceFW/PersistentObject.h>

#include <string>
#include <utility>
#include <vector>

namespace Quor::Tarn {

using PersistenceFW::CAEData::DPOQuery;
using PersistenceFW::CAEData::IContainer;
using PersistenceFW::CAEData::IDynamicPersistentObject;
using PersistenceFW::CAEData::IModel;
using PersistenceFW::CAEData::InstanceTarget;

namespace {

using ObjectList = QuorSequence<QuorSmartPointer<IPersistentObject>>;

const UnicodeString rootAssemblyName = UNICODE_STRING_SIMPLE("Root Assembly");

/// The object's children of `typeId`; a failure to list them lists none.
ObjectList childrenOfType(const QuorSmartPointer<IPersistentObject>& object, uint32_t typeId) {
    ObjectList children;
    if (!object || object->getChildrenOfType(typeId, children).failed())
        return {};
    return children;
}

/// Whether the object is named `name`; an object whose name cannot be read is named nothing.
bool isNamed(const QuorSmartPointer<IPersistentObject>& object, const UnicodeString& name) {
    UnicodeString objectName;
    return object && object->getName(objectName).isOK() && objectName == name;
}

/// An instance that a path token may name: one whose target is itself an instance.
bool isInstanceOfInstance(const QuorSmartPointer<IPersistentObject>& object) {
    const auto instance = object.tryCast<IInstance>();
    if (!instance)
        return false;
    InstanceTarget data;
    return instance->getInstanceData(data).isOK() && data.target.tryCast<IInstance>();
}

/// One token: its prefix and its name.
struct Token {
    std::string prefix;
    UnicodeString name;
};

Token tokenOf(std::string tokenText) {
    Token token;
    splitPathToken(token.prefix, tokenText);
    token.name = uStringFromString(tokenText);
    return token;
}

[[noreturn]] void throwNotFound(const UnicodeString& path) {
    throwUserExceptionWithText(text("An Object for the given name, ("), path, text(") could not be found."));
}

/// The tokens of `path`; throws when it does not start with "//" or holds no token.
std::vector<std::string> pathTokens(const UnicodeString& path) {
    const std::string pathText = stringFromUString(path);
    if (!hasPathRoot(pathText))
        throwUserExceptionWithText(
            text("The given name must start with '//'. Format is '//Model <name>/.../<objectName>'"));
    std::vector<std::string> tokens = splitPath(pathText);
    if (tokens.empty())
        throwUserExceptionWithText(text("The given name, ("), path,
                                   text(") names no model. Format is '//Model <name>/.../<objectName>'"));
    return tokens;
}

/// The model that the first token names: the current model `model` when it has that name, otherwise the one
/// the persistence service opens by it. Throws when no model is open, the token is no model token, the
/// named model cannot be opened or the path names nothing below its model.
QuorSmartPointer<IPersistentObject> pathModel(const QuorSmartPointer<IPFW>& pfw,
                                              const QuorSmartPointer<ITarnModel>& model,
                                              const UnicodeString& path,
                                              const std::vector<std::string>& tokens) {
    // The current model and its name first, then the token's prefix.
    if (!model)
        throwUserExceptionWithText(text("The object of the given name, ("), path,
                                   text(") cannot be found: no model is open."));
    QuorSmartPointer<IPersistentObject> current = model->getPersistentObject();
    UnicodeString currentName;
    const bool currentNamed = current && current->getName(currentName).isOK();
    const Token modelToken = tokenOf(tokens.front());
    if (modelToken.prefix != "m")
        throwUserExceptionWithText(text("Prefix of first name must be a \"m\" for model"));
    if (!currentNamed || currentName != modelToken.name) {
        QuorSmartPointer<IModel> named;
        if (const auto result = pfw->openModel(modelToken.name, named); result.failed())
            throwUserExceptionWithText(text("Couldn't retrieve interface for model:"), resultText(result));
        current = named.cast<IPersistentObject>();
    }
    if (tokens.size() == 1)
        throwUserExceptionWithText(text("The given name, ("), path,
                                   text(") names only a model; a path names an object below its model."));
    return current;
}

/// Steps into the root assembly for a first token that names an instance, whose candidates are the
/// instances of the root assembly: `current` becomes the last of its assemblies named "Root Assembly". True
/// when the token names the root assembly itself, with `current` the first of them.
bool enterRootAssembly(QuorSmartPointer<IPersistentObject>& current, const Token& token,
                       uint32_t assemblyTypeId) {
    for (const auto& assembly : childrenOfType(current, assemblyTypeId)) {
        if (!isNamed(assembly, rootAssemblyName))
            continue;
        current = assembly;
        if (token.name == rootAssemblyName)
            return true;
    }
    return false;
}

/// The first candidate that the token names; an instance token names only an instance of an instance.
QuorSmartPointer<IPersistentObject> candidateNamed(const ObjectList& candidates, const Token& token) {
    for (const auto& candidate : candidates)
        if (isNamed(candidate, token.name) && (token.prefix != "i" || isInstanceOfInstance(candidate)))
            return candidate;
    return {};
}

/// A coordinate system of that name, when `current` is a model. A coordinate system need not be a typed
/// child of its model: the model lists them all. Throws when the model cannot list them.
QuorSmartPointer<IPersistentObject> coordSystemNamed(const QuorSmartPointer<IPersistentObject>& current,
                                                     const UnicodeString& name) {
    const auto currentModel = current.tryCast<IModel>();
    if (!currentModel)
        return {};
    ObjectList coordSystems;
    if (const auto result = currentModel->getCoordSystems(coordSystems); result.failed())
        throwUserExceptionWithText(text("Couldn't retrieve Coordinate system from model."),
                                   resultText(result));
    for (const auto& coordSystem : coordSystems)
        if (isNamed(coordSystem, name))
            return coordSystem;
    return {};
}

/// The dynamic persistent object of that name in `current`, when it is a container; empty otherwise, also
/// when the search fails.
QuorSmartPointer<IDynamicPersistentObject>
dynamicObjectNamed(const QuorSmartPointer<IPersistentObject>& current, const UnicodeString& name) {
    bool container = false;
    if (current->isContainer(container).failed() || !container)
        return {};
    DPOQuery query;
    query.name = name;
    QuorSmartPointer<IDynamicPersistentObject> dynamic;
    if (current.cast<IContainer>()->findDynamicPersistentObject(query, dynamic).failed())
        return {};
    return dynamic;
}

/// The base object of a dynamic persistent object that the path goes on below; throws when it cannot be
/// read.
QuorSmartPointer<IPersistentObject> baseObjectOf(const QuorSmartPointer<IDynamicPersistentObject>& dynamic) {
    QuorSmartPointer<IPersistentObject> base;
    if (const auto result = dynamic->getBaseObject(base); result.failed())
        throwUserExceptionWithText(text("Couldn't retrieve base object from DPO."), resultText(result));
    return base;
}

/// The candidates of a token that follows an instance token and names no instance: the children of
/// `typeId` of the object the instance instantiates. A failure to read the instanced object leaves no
/// candidates, like every other failed read of the walk; an instance that instantiates nothing ends the
/// walk.
ObjectList instancedChildren(const QuorSmartPointer<IPersistentObject>& instance, const Token& instanceToken,
                             const UnicodeString& path, uint32_t typeId) {
    QuorSmartPointer<IPersistentObject> instanced;
    if (instance.cast<IInstance>()->getInstancedObject(instanced).failed())
        return {};
    if (!instanced)
        throwUserExceptionWithText(text("The instance"), instanceToken.name, text("of the given name, ("),
                                   path, text(") instantiates no object."));
    return childrenOfType(instanced, typeId);
}

} // namespace

uint32_t TarnCore::pathTypeId(std::string_view abbreviation) const {
    const auto found = abbreviationToTypeId.find(uStringFromString(abbreviation));
    return found == abbreviationToTypeId.end() ? 0 : found->second;
}

QuorSmartPointer<ITarnObject> TarnCore::findObjectByPath(const UnicodeString& path) {
    ensureInitialized();
    const std::vector<std::string> tokens = pathTokens(path);
    QuorSmartPointer<IPersistentObject> current = pathModel(pfw, getModel(), path, tokens);

    std::size_t index = 1;
    Token token = tokenOf(tokens[index]);
    if (token.prefix == "i" && enterRootAssembly(current, token, pathTypeId("a")))
        return wrapObject(current);
    ObjectList candidates = childrenOfType(current, pathTypeId(token.prefix));

    for (;;) {
        const bool last = index + 1 == tokens.size();
        if (const auto named = candidateNamed(candidates, token)) {
            current = named;
            if (last)
                return wrapObject(current);
        } else if (token.prefix == "cs") {
            if (const auto coordSystem = coordSystemNamed(current, token.name))
                return wrapObject(coordSystem);
            throwNotFound(path);
        } else if (token.prefix == "dpo" || token.prefix == "gc") {
            const auto dynamic = dynamicObjectNamed(current, token.name);
            if (!dynamic)
                throwNotFound(path);
            if (last)
                return wrapObject(dynamic);
            current = baseObjectOf(dynamic);
        } else {
            throwNotFound(path);
        }
        if (!current)
            throwNotFound(path);

        // The next token's candidates: below an instance, those of the object it instantiates, unless the
        // token names an instance again.
        const Token previous = std::exchange(token, tokenOf(tokens[++index]));
        if (previous.prefix == "i" && token.prefix != "i")
            candidates = instancedChildren(current, previous, path, pathTypeId(token.prefix));
        else
            candidates = childrenOfType(current, pathTypeId(token.prefix));
    }
}

} // namespace Quor::Tarn
