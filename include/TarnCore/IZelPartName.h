#pragma once

// Part names: object identifiers of at most 40 letters, digits, "-" and "_", with a letter at every eighth
// position (0, 8, 16, ...). An object's part name encodes its Guid, so the name leads back to the object.

#include <Quor/Interface.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>

#include <string_view>

namespace Quor::Tarn {

class ITarnObject;

class IZelPartNameInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.IZelPartName";

    /// `name` in upper case when it is a valid part name (an empty name is), else a new generated name of the
    /// letters A to J; never refuses its input.
    virtual UnicodeString makeValidPartName(const UnicodeString& name) = 0;
    /// The part name that encodes the object's Guid; empty for an empty handle or a Guid with a zero half.
    /// Throws TarnException when the Guid cannot be read.
    virtual UnicodeString getPartName(const QuorSmartPointer<ITarnObject>& object) = 0;
    /// The object whose Guid `partName` encodes (its hexadecimal digits in either case); an empty handle when
    /// a position 0, 8, 16, ... holds anything but "A". Throws TarnException when the object cannot be found.
    virtual QuorSmartPointer<ITarnObject> getObjectByPartName(const UnicodeString& partName) = 0;
    /// With `replace` set, `makeValidPartName` turns every "." into "_" before it checks a name.
    virtual void setReplaceDotsInPartNames(bool replace) = 0;

protected:
    ~IZelPartNameInterface() = default;
};

} // namespace Quor::Tarn
