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

} // namespace

uint32_t TarnCore::pathTypeId(std::string_view abbreviation) const {
    const auto found = abbreviationToTypeId.find(uStringFromString(abbreviation));
    return found == abbreviationToTypeId.end() ? 0 : found->second;
}

QuorSmartPointer<ITarnObject> TarnCore::findObjectByPath(const UnicodeString& path) {
    ensureInitialized();
    const std::string pathText = stringFromUString(path);
    if (!hasPathRoot(pathText))
        throwUserExceptionWithText(
            text("The given name must start with '//'. Format is '//Model <name>/.../<objectName>'"));
    const auto notFound = [&]() {
        throwUserExceptionWithText(text("An Object for the given name, ("), path,
                                   text(") could not be found."));
    };
    const std::vector<std::string> tokens = splitPath(pathText);
    if (tokens.empty())
        throwUserExceptionWithText(text("The given name, ("), path,
                                   text(") names no model. Format is '//Model <name>/.../<objectName>'"));

    // The model token: the current model and its name first, then the token's prefix.
    const auto model = getModel();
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

    // The first object token: an instance token looks among the instances of the root assembly.
    std::size_t index = 1;
    Token token = tokenOf(tokens[index]);
    std::string previousPrefix = token.prefix;
    if (token.prefix == "i") {
        for (const auto& assembly : childrenOfType(current, pathTypeId("a"))) {
            if (!isNamed(assembly, rootAssemblyName))
                continue;
            current = assembly;
            if (token.name == rootAssemblyName)
                return wrapObject(assembly);
        }
    }
    ObjectList candidates = childrenOfType(current, pathTypeId(token.prefix));

    for (;;) {
        const bool last = index + 1 == tokens.size();
        bool consumed = false;
        for (const auto& candidate : candidates) {
            if (isNamed(candidate, token.name) && (token.prefix != "i" || isInstanceOfInstance(candidate))) {
                current = candidate;
                consumed = true;
                break;
            }
        }
        if (consumed && last)
            return wrapObject(current);

        if (!consumed && token.prefix == "cs") {
            // A coordinate system need not be a typed child of its model: the model lists them all.
            if (const auto currentModel = current.tryCast<IModel>()) {
                ObjectList coordSystems;
                if (const auto result = currentModel->getCoordSystems(coordSystems); result.failed())
                    throwUserExceptionWithText(text("Couldn't retrieve Coordinate system from model."),
                                               resultText(result));
                for (const auto& coordSystem : coordSystems)
                    if (isNamed(coordSystem, token.name))
                        return wrapObject(coordSystem);
            }
        } else if (!consumed && (token.prefix == "dpo" || token.prefix == "gc")) {
            bool container = false;
            if (current->isContainer(container).isOK() && container) {
                DPOQuery query;
                query.name = token.name;
                QuorSmartPointer<IDynamicPersistentObject> dynamic;
                if (current.cast<IContainer>()->findDynamicPersistentObject(query, dynamic).isOK() &&
                    dynamic) {
                    if (last)
                        return wrapObject(dynamic);
                    QuorSmartPointer<IPersistentObject> base;
                    if (const auto result = dynamic->getBaseObject(base); result.failed())
                        throwUserExceptionWithText(text("Couldn't retrieve base object from DPO."),
                                                   resultText(result));
                    current = base;
                    consumed = true;
                }
            }
        }
        if (!consumed || !current)
            notFound();

        // The next token's candidates: below an instance, those of the object it instantiates, unless the
        // token names an instance again. A failure to read the instanced object leaves no candidates, like
        // every other failed read of the walk; an instance that instantiates nothing ends the walk.
        token = tokenOf(tokens[++index]);
        if (previousPrefix == "i" && token.prefix != "i") {
            QuorSmartPointer<IPersistentObject> instanced;
            if (current.cast<IInstance>()->getInstancedObject(instanced).failed())
                candidates = {};
            else if (!instanced)
                throwUserExceptionWithText(text("The instance"), tokenOf(tokens[index - 1]).name,
                                           text("of the given name, ("), path,
                                           text(") instantiates no object."));
            else
                candidates = childrenOfType(instanced, pathTypeId(token.prefix));
        } else {
            candidates = childrenOfType(current, pathTypeId(token.prefix));
        }
        previousPrefix = token.prefix;
    }
}

} // namespace Quor::Tarn
